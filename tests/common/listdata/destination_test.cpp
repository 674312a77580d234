/*
 * Exercises the output destination of a run: asking for a file name, opening the file, writing to
 * it, and what happens when a disk fills up or a write fails. A test queues its key strokes with
 * KeysFromFile before AskOutputDestination, which uses them up at its prompts and messages and
 * leaves its result in the global Destination and RunFlags. Text then goes out through
 * WriteDestinationLine or the printer engine, byte records through BufferOutputRecord. Files are
 * read from the host after CloseOutputDestination, and screens captured at the waits are searched
 * with Seen.
 */
#include "common/listdata/destination.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "common/listdata/batch.h"
#include "common/listdata/directory.h"
#include "common/listdata/printengine.h"
#include "platform/settings.h"
#include "tests/common/screen/screen_fixture.h"
#include "tests/common/screen/wait_snapshots.h"
#include "tests/support/scoped_env.h"
#include "tests/support/text_lines.h"

namespace {

// SetUp supplies the message and key bar files that the prompts read, so a test can look for
// message texts on the captured screens.
class DestinationTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    ListDirectory.DirHeader = DirectoryHeader{};
    ListDirectory.CurrentEntry = ListEntry{};
    Batch = BatchParameters{};
    std::vector<std::uint8_t> file;
    // Messages are found by their position in the file, so the unused numbers up to 211 need
    // entries too. A ^ in a text is the place where the drive, file name or number is filled in.
    for (int n = 1; n <= 211; ++n) {
      switch (n) {
        case 60: Append(file, MessageBytes("DISK FULL", "The Disk Is Full", "Less Than ^ Percent", "", 1)); break;
        case 134: Append(file, MessageBytes("OUTPUT FILE", "The File ^ Cannot Be Created", "", "", 1)); break;
        case 147: Append(file, MessageBytes("NEXT DISK", "The Disk In Drive ^ Is Full", "", "", 1)); break;
        case 210: Append(file, MessageBytes("OUTPUT FILE", "^ Is One Of Orvenda's Own Files", "", "", 1)); break;
        case 211: Append(file, MessageBytes("OUTPUT FILE", "The Output File ^ Could Not Be Written", "", "", 1)); break;
        default: Append(file, MessageBytes("", "unused", "", "", 0)); break;
      }
    }
    WriteWorkFile("QV-ERROR.MSG", file);
    ASSERT_EQ(OpenMessageFile(), 0);
    // Key bar 37 of the popups: F2 selects, F10 cancels.
    std::vector<std::uint8_t> bars;
    // Key bars count from 0, unlike the messages, so 38 entries are needed to reach bar 37.
    for (int n = 0; n <= 37; ++n) {
      Append(bars, n == 37 ? KeyBarBytes({{1, " Help "}, {2, " Select "}, {10, " Cancel "}}) : KeyBarBytes({}));
    }
    WriteWorkFile("OV.MNU", bars);
    ASSERT_EQ(OpenKeyBarFile(), 0);
    InitPrintOutput();
    InitOutputDestination();
    TakeSnapshotsAtWaits();
  }
  void TearDown() override {
    // A test that stopped at a failed ASSERT may still have its file open.
    CloseOutputDestination();
    StopSnapshots();
    RunFlags.BatchRunActive = false;
    Destination.ByteDestination = false;
    // Before the base removes the home: reloading later would write a new
    // orvenda.ini into a home that is gone, and leave it behind.
    capacity_.reset();
    ReloadSettings();
    ScreenTest::TearDown();
  }
  // The directory is the drive's lower-case letter below the home's root, such as "a" for drive A.
  std::string Host(const std::string& drive_dir, const std::string& name) const {
    return home_->root() + "/" + drive_dir + "/" + name;
  }
  // Drive A holds `kbytes` KB, all but `free_bytes` of it taken.
  void FloppyWithRoom(int kbytes, std::size_t free_bytes) {
    // The setting must be in the environment before ReloadSettings reads it. capacity_ keeps it
    // there until TearDown.
    capacity_ = std::make_unique<ScopedEnv>("ORVENDA_DRIVES_A_CAPACITY_KBYTES", std::to_string(kbytes));
    ReloadSettings();
    // The drives are set up anew for the changed capacity, so the current drive and directory are
    // chosen again afterwards.
    InitDosDrives();
    (void)SetCurrentDrive('C');
    (void)ChangeDirectory("C:\\ORVENDA");
    // For 10 KB with 100 bytes free this writes 10240 - 100 = 10140 bytes. free_bytes must not
    // exceed the capacity, or the unsigned subtraction would wrap. The temporary stream closes at
    // the end of the statement.
    std::ofstream(Host("a", "FULL.DAT")) << std::string(static_cast<std::size_t>(kbytes) * 1024 - free_bytes, 'x');
  }
  // Searches all screens captured so far, not just the last. A check that a message has not
  // appeared must therefore stand before the step that brings it up.
  static bool Seen(const std::string& text) {
    for (const std::string& s : WaitSnapshots.Screens) {
      if (s.find(text) != std::string::npos) return true;
    }
    return false;
  }
  // A directory with one list, ACUSTOMS on drive C.
  void WriteListDirectory() {
    DirectoryHeader header{};
    header.ListCount = 1;
    header.ActiveList = 1;
    ListEntry entry{};
    entry.Description.Set("Customers");
    entry.DataDrive = 'C';
    entry.GroupChar = 'A';
    entry.ListName.Set("CUSTOMS");
    // The first record is the directory header and the second is the list.
    std::vector<std::uint8_t> bytes(2 * kDirectoryRecordSize);
    EncodeDirectoryHeader(header, Bytes(bytes).subspan(0, kDirectoryRecordSize));
    EncodeListEntry(entry, Bytes(bytes).subspan(kDirectoryRecordSize, kDirectoryRecordSize));
    WriteWorkFile("QV-DIR.3", bytes);
    // The header in memory has to agree with the file just written, since SetUp left it empty.
    ListDirectory.DirHeader = header;
  }
  std::unique_ptr<ScopedEnv> capacity_;
};

TEST_F(DestinationTest, DefaultNameIsTheFloppyTextFile) {
  EXPECT_EQ(Destination.DestinationName, "A:QVTEXT.TEX");
  KeysFromFile("Return");
  AskOutputDestination();
  ASSERT_FALSE(RunFlags.RunCancelled);
  EXPECT_TRUE(Destination.DestinationOpen);
  EXPECT_TRUE(PrintEngine.PrintToFile);
  EXPECT_EQ(Destination.DestinationDrive, 'A');
  EXPECT_TRUE(Seen("Enter destination filename  A:QVTEXT.TEX"));
  // The second argument ends the line with CR LF.
  EXPECT_TRUE(WriteDestinationLine("FIRST", true));
  PrintLine("{bSECOND");  // through the printer engine: control codes are cleaned out
  CloseOutputDestination();
  EXPECT_FALSE(PrintEngine.PrintToFile);
  EXPECT_FALSE(Destination.DestinationOpen);
  EXPECT_EQ(ReadHostText(Host("a", "QVTEXT.TEX")), "FIRST\r\nSECOND\r\n");
}

TEST_F(DestinationTest, TheDefaultTakesTheExtensionOfTheKindOfOutput) {
  Destination.DestinationName = "C:REPORT.TXT";
  KeysFromFile("F10");
  AskOutputDestination();
  EXPECT_TRUE(RunFlags.RunCancelled) << "F10 at the prompt";
  EXPECT_FALSE(Destination.DestinationOpen);
  // The extension is changed when the prompt offers the name, so it stays changed although F10
  // cancelled the run.
  EXPECT_EQ(Destination.DestinationName, "C:REPORT.TEX");
  Destination.ByteDestination = true;
  KeysFromFile("F10");
  AskOutputDestination();
  // The byte output starts from C:REPORT.TEX, which the first prompt left behind, and again
  // exchanges just the extension.
  EXPECT_EQ(Destination.DestinationName, "C:REPORT.JS2");
}

TEST_F(DestinationTest, ASecondRunAsksAboutTheExistingFile) {
  KeysFromFile("Return");
  AskOutputDestination();
  ASSERT_TRUE(WriteDestinationLine("ONE", true));
  CloseOutputDestination();
  // Append (C); then again with overwrite (B); then rename (A) to another name.
  KeysFromFile("Return c");
  AskOutputDestination();
  EXPECT_TRUE(Seen("File Already Exists"));
  ASSERT_TRUE(WriteDestinationLine("TWO", true));
  CloseOutputDestination();
  EXPECT_EQ(ReadHostText(Host("a", "QVTEXT.TEX")), "ONE\r\nTWO\r\n");

  KeysFromFile("Return b");
  AskOutputDestination();
  ASSERT_TRUE(WriteDestinationLine("THREE", true));
  CloseOutputDestination();
  EXPECT_EQ(ReadHostText(Host("a", "QVTEXT.TEX")), "THREE\r\n");

  // After the choice to rename, the name is asked again. Ctrl-Y clears the offered one before the
  // new one is typed.
  KeysFromFile("Return a Ctrl-Y \"b:other.tex\" Return");
  AskOutputDestination();
  ASSERT_TRUE(WriteDestinationLine("FOUR", true));
  CloseOutputDestination();
  EXPECT_EQ(Destination.DestinationName, "B:OTHER.TEX") << "upper-cased, and the default of the next prompt";
  EXPECT_EQ(ReadHostText(Host("b", "OTHER.TEX")), "FOUR\r\n");

  // The name on offer is now B:OTHER.TEX, which exists, so the popup comes up again.
  KeysFromFile("Return F10");
  AskOutputDestination();
  EXPECT_TRUE(RunFlags.RunCancelled) << "F10 in the popup";
}

TEST_F(DestinationTest, AFullFloppyAsksForTheNextDisk) {
  FloppyWithRoom(10, 100);  // room for two lines of 40 characters
  const std::string line(40, 'L');
  // The first Return accepts the default name, the second answers the disk-full message, and the
  // rest names the file on the next disk.
  KeysFromFile("Return Return Ctrl-Y \"B:REST.TEX\" Return");
  AskOutputDestination();
  ASSERT_TRUE(Destination.DestinationOpen);
  EXPECT_EQ(Destination.DestinationFreeBytes, 100u);
  // Each line takes 40 + 1 + 2 = 43 bytes with its CR LF. Two leave 14 of the 100, so the third
  // does not fit.
  EXPECT_TRUE(WriteDestinationLine(line + "1", true));
  EXPECT_TRUE(WriteDestinationLine(line + "2", true));
  EXPECT_FALSE(Seen("Message No 147"));
  // Still true: the line that did not fit is written whole to the new file, and the caller need
  // not send it again.
  EXPECT_TRUE(WriteDestinationLine(line + "3", true));
  EXPECT_TRUE(Seen("Message No 147"));
  EXPECT_TRUE(Seen("The Disk In Drive A: Is Full"));
  EXPECT_TRUE(WriteDestinationLine(line + "4", true));
  CloseOutputDestination();
  EXPECT_EQ(ReadHostText(Host("a", "QVTEXT.TEX")), line + "1\r\n" + line + "2\r\n") << "nothing cut on disk 1";
  EXPECT_EQ(ReadHostText(Host("b", "REST.TEX")), line + "3\r\n" + line + "4\r\n");
}

TEST_F(DestinationTest, F10AtTheNextDiskCancelsTheRun) {
  // The first line takes 42 of the 50 bytes, and the 8 left are too few for the second.
  FloppyWithRoom(10, 50);
  KeysFromFile("Return F10");
  AskOutputDestination();
  EXPECT_TRUE(WriteDestinationLine(std::string(40, 'x'), true));
  EXPECT_FALSE(WriteDestinationLine(std::string(40, 'y'), true));
  EXPECT_TRUE(RunFlags.RunCancelled);
  EXPECT_FALSE(Destination.DestinationOpen);
}

TEST_F(DestinationTest, AFloppyFoundFullWhileWritingTakesBackThePartLine) {
  FloppyWithRoom(10, 400);
  KeysFromFile("Return Return Ctrl-Y \"B:REST.TEX\" Return");
  // The destination counts 400 free bytes at this point, but 380 of them are about to be used up.
  // The line of 62 bytes then passes the count and fails in the write itself, so its written part
  // must be removed before it is repeated on drive B.
  AskOutputDestination();
  // Something else fills the disk after the destination counted its room.
  std::ofstream(Host("a", "OTHER.DAT")) << std::string(380, 'o');
  EXPECT_TRUE(WriteDestinationLine(std::string(60, 'z'), true));
  CloseOutputDestination();
  EXPECT_TRUE(Seen("Message No 147"));
  EXPECT_EQ(ReadHostText(Host("a", "QVTEXT.TEX")), "") << "no half line left on the full disk";
  EXPECT_EQ(ReadHostText(Host("b", "REST.TEX")), std::string(60, 'z') + "\r\n");
}

TEST_F(DestinationTest, AFullHardDiskStopsTheRun) {
  KeysFromFile("Ctrl-Y \"C:OUT.TXT\" Return Return");
  AskOutputDestination();
  ASSERT_TRUE(Destination.DestinationOpen);
  // Set by hand to act out a full hard disk. The line needs 13 + 2 = 15 bytes, and on drive C no
  // other disk is asked for.
  Destination.DestinationFreeBytes = 10;
  EXPECT_FALSE(WriteDestinationLine("MORE THAN TEN", true));
  EXPECT_TRUE(RunFlags.RunCancelled);
  EXPECT_TRUE(Seen("Message No 60"));
  EXPECT_TRUE(Seen("Less Than 1 Percent"));
}

TEST_F(DestinationTest, WriteErrorsStopTheRunAndAreNeverTakenAsDone) {
  // The device opens normally and fails writes for lack of space, so the error appears at the
  // write and not at the open. As the link already exists, the keys also answer the popup with b.
  std::filesystem::create_symlink("/dev/full", home_->Work("FULL.TXT"));
  KeysFromFile("Ctrl-Y \"FULL.TXT\" Return b Return");
  AskOutputDestination();
  ASSERT_TRUE(Destination.DestinationOpen) << "a name without a drive is on the current drive";
  EXPECT_EQ(Destination.DestinationDrive, 'C');
  EXPECT_FALSE(WriteDestinationLine("LOST", true));
  EXPECT_TRUE(Seen("Message No 211"));
  EXPECT_TRUE(Seen("The Output File FULL.TXT Could Not Be Written"));
  EXPECT_TRUE(RunFlags.RunCancelled);
  EXPECT_TRUE(Destination.DestinationWriteFailed);
  EXPECT_FALSE(PrintEngine.PrintToFile);
  // No keys are left in the queue by now, so a second message would have nothing to answer it.
  EXPECT_FALSE(WriteDestinationLine("LATER", true)) << "later lines are refused too, without asking again";
}

TEST_F(DestinationTest, ANameWithoutADriveCountsTheCurrentDrivesRoom) {
  FloppyWithRoom(10, 300);
  // Has to come after FloppyWithRoom, which makes C the current drive.
  ASSERT_EQ(SetCurrentDrive('A'), 0);
  EXPECT_EQ(DestinationDriveOf("PLAIN.TXT"), 'A');
  EXPECT_EQ(DestinationDriveOf("c:X.TXT"), 'C');
  KeysFromFile("Ctrl-Y \"PLAIN.TXT\" Return");
  AskOutputDestination();
  ASSERT_TRUE(Destination.DestinationOpen);
  EXPECT_EQ(Destination.DestinationDrive, 'A');
  EXPECT_EQ(Destination.DestinationFreeBytes, 300u);
  (void)SetCurrentDrive('C');
}

TEST_F(DestinationTest, OwnFilesAreRecognised) {
  WriteListDirectory();
  // Gives the spelling with a trailing backslash in the table below a real host file to lead to.
  std::ofstream(home_->Work("ACUSTOMS.DAT")) << "x";
  // One spelling in the table goes through this directory and back up with "..".
  std::filesystem::create_directories(home_->root() + "/c/OTHER");
  // Ownership depends on the directory as well as the name: QV86.LAY counts in the work directory
  // but not on drive A. Names such as ACUSTOMS.DAT count because the list directory written above
  // holds the list ACUSTOMS, and with the extension TXT that name is free.
  const struct {
    const char* name;
    bool own;
  } cases[] = {
      {"QV-DIR.3", true},          {"C:\\ORVENDA\\QV86.LAY", true}, {"qv86fld.rpt", true},
      {"ORVND.SCR", true},         {"C:ORVNDFLD.SCR", true},        {"ORVNDA.SCP", true},
      {"C:ACUSTOMS.DAT", true},    {"acustoms.id2", true},          {"C:\\ORVENDA\\ACUSTOMS.INF", true},
      {"ACUSTOMS.SRT", true},      {"A:QV86.LAY", false},           {"C:\\OTHER\\QV-DIR.3", false},
      {"CUSTOMER.DAT", false},     {"A:ACUSTOMS.DAT", false},       {"ACUSTOMS.TXT", false},
      {"QV-ERROR.MSG", true},      {"ov-print.tbl", true},          {"OV.MNU", true},
      {"QV-MASK.TBL", true},       {"ORVNDA.CFG", true},            {"QV.SDT", true},
      {"QVXLATE.SCF", true},       {"QVTEXT.TEX", false},           {"OVERVIEW.TXT", false},
      // Other spellings of the same host file.
      {"QV-DIR.3\\", true},        {"QV86.LAY\\", true},            {"C:\\ORVENDA\\.\\QV-DIR.3", true},
      {"C:\\OTHER\\..\\ORVENDA\\QV86FLD.LAY", true},             {"ACUSTOMS.DAT\\", true},
      {"C:\\ORVENDA\\ORVNDA.SCP\\.", true},                       {"QV-DIR.3.", true},
      // The postal tables, the presort's hand-over files, the error history.
      {"qv1.804", true},           {"QVP23.804", true},             {"QV122.63C", true},
      {"ACUSTOMS.PPF", true},      {"acustoms.sck", true},          {"ACUSTOMS.ORD\\", true},
      {"ACUSTOMS.PRE", true},      {"ERROR.HST", true},             {"error.hst\\", true},
      {"C:\\OTHER\\ERROR.HST", false},                              {"QV1.TXT", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IsSuiteOwnFile(c.name), c.own);
  }
}

TEST_F(DestinationTest, OwnFilesAndNamesOutsideTheDrivesAreRefused) {
  WriteListDirectory();
  const std::string directory_before = ReadHostText(home_->Work("QV-DIR.3"));
  // Each refused name takes two Returns, one to enter it and one to answer the message, after
  // which the name is asked again until F10 cancels. In the second name the backslash stands
  // before the closing quote and is doubled in the key text; the name itself has one.
  KeysFromFile("Ctrl-Y \"QV-DIR.3\" Return Return Ctrl-Y \"QV-DIR.3\\\\\" Return Return "
               "Ctrl-Y \"C:\\..\\..\\ESCAPE.TXT\" Return Return Ctrl-Y \"Q:X.TXT\" Return Return F10");
  AskOutputDestination();
  EXPECT_TRUE(RunFlags.RunCancelled);
  EXPECT_FALSE(Destination.DestinationOpen);
  EXPECT_TRUE(Seen("QV-DIR.3 Is One Of Orvenda's Own Files"));
  EXPECT_TRUE(Seen("QV-DIR.3\\ Is One Of Orvenda's Own Files"));
  EXPECT_TRUE(Seen("The File C:\\..\\..\\ESCAPE.TXT Cannot Be Created"));
  EXPECT_TRUE(Seen("The File Q:X.TXT Cannot Be Created"));
  EXPECT_EQ(ReadHostText(home_->Work("QV-DIR.3")), directory_before);
  // Drive C lies one level below the home's root, so going up twice from it would end beside the
  // root.
  EXPECT_FALSE(std::filesystem::exists(home_->root() + "/../ESCAPE.TXT"));
}

TEST_F(DestinationTest, TapeOpensNoFile) {
  KeysFromFile("Ctrl-Y \"tape:\" Return Return");
  AskOutputDestination();
  EXPECT_TRUE(Destination.TapeDestination);
  EXPECT_FALSE(Destination.DestinationOpen);
  EXPECT_FALSE(PrintEngine.PrintToFile);
  // Static so that the lambda can use it without a capture. It is cleared because it would keep
  // its text if the test ran again in the same process.
  static std::string taped;
  taped.clear();
  Destination.WriteTapeText = [](std::string_view text, bool line_end) {
    taped += std::string(text) + (line_end ? "|" : "");
    return true;
  };
  EXPECT_TRUE(WriteDestinationLine("BLOCK", true));
  // The tape routine is handed the bare text and a line-end flag, not CR LF, which the bar makes
  // visible.
  EXPECT_EQ(taped, "BLOCK|");
  Destination.WriteTapeText = nullptr;
  EXPECT_FALSE(WriteDestinationLine("NO DRIVE", true)) << "without the tape unit the output fails";
  EXPECT_TRUE(Destination.DestinationWriteFailed);
}

TEST_F(DestinationTest, BatchNamesAreNumberedAndAppended) {
  RunFlags.BatchRunActive = true;
  Batch.OutputFile = "C:REP00.TXT";
  // The pattern is as long as the name, and its plus signs stand under the two zeros of REP00, the
  // digits that are counted up. The first run gets 01 and the next 02.
  Batch.NumberPattern = "     ++    ";
  Batch.NumberedOutput = true;
  AskOutputDestination();
  ASSERT_TRUE(Destination.DestinationOpen);
  EXPECT_EQ(Destination.DestinationName, "C:REP01.TXT");
  ASSERT_TRUE(WriteDestinationLine("ONE", true));
  CloseOutputDestination();
  AskOutputDestination();
  EXPECT_EQ(Destination.DestinationName, "C:REP02.TXT");
  CloseOutputDestination();

  // With numbering off, the name is used as it stands, so this opens the REP01.TXT that already
  // holds ONE.
  Batch.NumberedOutput = false;
  Batch.OutputFile = "C:REP01.TXT";
  AskOutputDestination();  // existing, no /O: appended
  ASSERT_TRUE(WriteDestinationLine("TWO", true));
  CloseOutputDestination();
  EXPECT_EQ(ReadHostText(home_->Work("REP01.TXT")), "ONE\r\nTWO\r\n");
  Batch.OverwriteOutput = true;
  AskOutputDestination();
  ASSERT_TRUE(WriteDestinationLine("NEW", true));
  CloseOutputDestination();
  EXPECT_EQ(ReadHostText(home_->Work("REP01.TXT")), "NEW\r\n");

  // One of the suite's own files, as the table of names above shows.
  Batch.OutputFile = "ORVNDA.SCP";
  KeysFromFile("Return");  // the message of the refusal
  AskOutputDestination();
  EXPECT_TRUE(RunFlags.RunCancelled) << "a refused batch name cancels instead of asking again";
  EXPECT_FALSE(Destination.DestinationOpen);
}

TEST_F(DestinationTest, ByteRecordsGoOutInBlocks) {
  Destination.ByteDestination = true;
  // No extension is given, so the one for byte output is added.
  Destination.DestinationName = "C:LABELS";
  KeysFromFile("Return");
  AskOutputDestination();
  ASSERT_TRUE(Destination.DestinationOpen);
  EXPECT_FALSE(PrintEngine.PrintToFile) << "a byte file takes no printed text";
  EXPECT_EQ(Destination.DestinationName, "C:LABELS.JS2");
  std::string expected;
  for (int i = 0; i < 20; ++i) {
    Destination.OutputRecordLength = 1000;
    // A different letter for each record makes a lost, repeated or misplaced one show up in the
    // comparison.
    std::fill_n(Destination.OutputRecord.begin(), 1000, static_cast<std::uint8_t>('a' + i));
    expected += std::string(1000, static_cast<char>('a' + i));
    BufferOutputRecord();
  }
  // Measured before the close: 16 x 1000 bytes are in the file and four records are still held in
  // memory. CloseOutputDestination has to write those, which brings the file to 20000 bytes.
  EXPECT_EQ(std::filesystem::file_size(home_->Work("LABELS.JS2")), 16000u) << "one block of 16 records written";
  CloseOutputDestination();
  EXPECT_EQ(ReadHostText(home_->Work("LABELS.JS2")), expected);
}

}  // namespace
