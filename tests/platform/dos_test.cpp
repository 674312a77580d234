/*
 * Runs the DOS file layer against real host files: path translation, drives, error codes,
 * wildcards, listings, file handles, attributes, the PATH search and the clock. Tests that need
 * files build a TempHome, put host files under its root with Touch, call the layer with DOS
 * spellings and look at the result from the host side with Slurp or std::filesystem. The current
 * drive, the current directories and the choice of attribute storage are shared by the whole
 * process, so steps within a test build on each other and each test has to start from a known
 * state. Environment settings for drives are made before the TempHome is built.
 */
#include "platform/dos.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/scoped_env.h"
#include "tests/support/temp_home.h"

namespace {

namespace fs = std::filesystem;

// Creates the parent directories as needed and replaces what the file held. The stream is a
// temporary that closes at the end of its statement, so the bytes are in the file when the
// function returns. The one-byte default is what the listing test later expects as a size.
void Touch(const std::string& host, const std::string& bytes = "x") {
  fs::create_directories(fs::path(host).parent_path());
  std::ofstream(host, std::ios::binary) << bytes;
}

// Binary mode keeps CR LF pairs as they are. A file that cannot be opened reads as an empty
// string, so compare with non-empty text when the file's existence matters.
std::string Slurp(const std::string& host) {
  std::ifstream in(host, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}


TEST(TranslateDosPath, MatchesEveryPartWithoutCaseAndStaysOnItsDrive) {
  TempHome home;
  const std::string& r = home.root();
  Touch(home.Work("QV-DIR.3"));
  Touch(r + "/c/ORVENDA/Sub/File.Txt");
  Touch(r + "/a/QVTEXT.TEX");
  // These two files, and the two directories below, differ only in case. The ambiguity cases
  // therefore need a host file system that tells case apart; elsewhere each pair would collapse
  // into one entry.
  Touch(r + "/c/ORVENDA/Dup.dat");
  Touch(r + "/c/ORVENDA/DUP.DAT");
  fs::create_directories(r + "/c/Lists/dup");
  fs::create_directories(r + "/c/Lists/DUP");

  struct Case {
    const char* dos;
    int status;
    std::string host;
    const char* note;
  };
  // A last part that matches nothing still translates, so that a file can be created under it:
  // ..\X.DAT gives /c/X.DAT although no such file was made. A part before the last has to exist as
  // a directory, or the result is kDosPathNotFound.
  const Case cases[] = {
      {"QV-DIR.3", kDosOk, r + "/c/ORVENDA/QV-DIR.3", "relative to C:\\ORVENDA"},
      {"qv-dir.3", kDosOk, r + "/c/ORVENDA/QV-DIR.3", "lower-case spelling finds the file"},
      {"c:\\orvenda\\Qv-Dir.3", kDosOk, r + "/c/ORVENDA/QV-DIR.3", "mixed case, full path"},
      {"C:/ORVENDA/QV-DIR.3", kDosOk, r + "/c/ORVENDA/QV-DIR.3", "slashes separate as well"},
      {"A:QVTEXT.TEX", kDosOk, r + "/a/QVTEXT.TEX", "drive-relative on A:"},
      {"a:qvtext.tex", kDosOk, r + "/a/QVTEXT.TEX", "drive-relative, lower case"},
      {"A:NewFile.Dat", kDosOk, r + "/a/NewFile.Dat", "a new name keeps its spelling"},
      {"\\ORVENDA\\SUB\\FILE.TXT", kDosOk, r + "/c/ORVENDA/Sub/File.Txt", "rooted, every part matched"},
      {"SUB\\FILE.TXT", kDosOk, r + "/c/ORVENDA/Sub/File.Txt", "relative subdirectory"},
      {"..\\X.DAT", kDosOk, r + "/c/X.DAT", "parent of C:\\ORVENDA"},
      {"SUB\\..\\QV-DIR.3", kDosOk, r + "/c/ORVENDA/QV-DIR.3", "down and up again"},
      {".\\QV-DIR.3", kDosOk, r + "/c/ORVENDA/QV-DIR.3", "dot part"},
      {"QV-DIR.3.", kDosOk, r + "/c/ORVENDA/QV-DIR.3", "DOS drops a trailing dot"},
      {"..\\..\\X.DAT", kDosPathOutsideDrive, "", "two levels up from \\ORVENDA leaves C:"},
      {"A:..\\X", kDosPathOutsideDrive, "", "up from the root of A:"},
      {"\\..\\..\\etc\\passwd", kDosPathOutsideDrive, "", "rooted climb"},
      {"SUB\\..\\..\\..\\X", kDosPathOutsideDrive, "", "down then too far up"},
      {"NOSUCH\\X.DAT", kDosPathNotFound, "", "missing directory part"},
      {"QV-DIR.3\\X", kDosPathNotFound, "", "a file used as directory"},
      {"Q:X.DAT", kDosInvalidDrive, "", "unmapped letter"},
      {"1:X.DAT", kDosInvalidDrive, "", "not a letter"},
      {"dup.dat", kDosAmbiguousName, "", "two host files differ only in case"},
      {"\\LISTS\\DUP\\X", kDosAmbiguousName, "", "two host directories differ only in case"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    std::string host;
    EXPECT_EQ(TranslateDosPath(c.dos, host), c.status) << c.dos;
    // The host path is compared only on success; the error rows have none to expect.
    if (c.status == kDosOk) {
      EXPECT_EQ(host, c.host) << c.dos;
    }
  }
}

TEST(TranslateDosPath, FullDosPathGivesTheDosForm) {
  TempHome home;
  struct Case {
    const char* in;
    const char* out;
  } const cases[] = {
      {"A:QVTEXT.TEX", "A:\\QVTEXT.TEX"},
      {"qv-dir.3", "C:\\ORVENDA\\QV-DIR.3"},
      {"..\\x", "C:\\X"},
      {"b:\\a\\..\\b", "B:\\B"},
      {"C:", "C:\\ORVENDA"},
      {"..\\..\\x", ""},
  };
  // The full form is upper case with the dot parts worked out, and the names need not exist:
  // nothing here creates A or B on drive B:. A bare "C:" stands for that drive's current
  // directory. From \ORVENDA, ..\..\x climbs above the root and gives an empty string instead of a
  // path.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(FullDosPath(c.in), c.out);
  }
}

TEST(DosDrives, EachDriveKeepsItsOwnCurrentDirectory) {
  TempHome home;
  EXPECT_EQ(CurrentDrive(), 'C');
  EXPECT_EQ(CurrentDirectory('C'), "\\ORVENDA");
  EXPECT_EQ(CurrentDirectory('A'), "\\");
  ASSERT_EQ(MakeDirectory("A:\\Work"), kDosOk);
  EXPECT_EQ(MakeDirectory("A:\\WORK"), kDosAccessDenied) << "name in use";
  ASSERT_EQ(ChangeDirectory("A:\\work"), kDosOk);
  EXPECT_EQ(CurrentDrive(), 'C') << "changing A:'s directory keeps the current drive";
  // The DOS side reports the directory in upper case, while the translation below keeps the host
  // spelling Work with which it was made.
  EXPECT_EQ(CurrentDirectory('A'), "\\WORK");
  std::string host;
  ASSERT_EQ(TranslateDosPath("A:LIST.DAT", host), kDosOk);
  EXPECT_EQ(host, home.root() + "/a/Work/LIST.DAT");
  // The drive letter may be lower case. Once A: is current, the bare LIST.DAT resolves through
  // A:'s own directory and gives the same host path as A:LIST.DAT did before.
  ASSERT_EQ(SetCurrentDrive('a'), kDosOk);
  ASSERT_EQ(TranslateDosPath("LIST.DAT", host), kDosOk);
  EXPECT_EQ(host, home.root() + "/a/Work/LIST.DAT");
  EXPECT_EQ(SetCurrentDrive('Q'), kDosInvalidDrive);
  // The failed change must leave A: in \WORK; the next check relies on it, since the removal is
  // refused because the directory is current.
  EXPECT_EQ(ChangeDirectory("A:\\NOSUCH"), kDosPathNotFound);
  EXPECT_EQ(RemoveDirectory("A:\\WORK"), kDosCurrentDirectory);
  // A: has to leave \WORK first, or the next removal would again stop at the current-directory
  // check and never show the refusal for a directory that is not empty.
  ASSERT_EQ(ChangeDirectory("A:\\"), kDosOk);
  Touch(home.root() + "/a/Work/F");
  EXPECT_EQ(RemoveDirectory("A:\\WORK"), kDosAccessDenied) << "not empty";
  fs::remove(home.root() + "/a/Work/F");
  EXPECT_EQ(RemoveDirectory("A:\\WORK"), kDosOk);
}

TEST(DosDrives, RepeatedHomesInOneProcessStartAfresh) {
  std::string first_root;
  {
    TempHome home;
    first_root = home.root();
    // Leaves the process on A: when the first home goes out of scope. If that state outlived the
    // home, the checks for drive C: below would fail.
    ASSERT_EQ(ChangeDirectory("A:\\"), kDosOk);
    ASSERT_EQ(SetCurrentDrive('A'), kDosOk);
  }
  TempHome home;
  EXPECT_NE(home.root(), first_root);
  EXPECT_EQ(DriveHostRoot('C'), home.root() + "/c");
  EXPECT_EQ(CurrentDrive(), 'C');
  EXPECT_EQ(CurrentDirectory('C'), "\\ORVENDA");
}

TEST(DosDrives, SettingsMapMoreDrivesAndRemoveOthers) {
  // The process id in the name keeps test processes that run at the same time out of each other's
  // folder.
  const std::string extra = "/tmp/orvenda-extra-drive-" + std::to_string(getpid());
  fs::create_directories(extra);
  // Both settings are declared ahead of the TempHome, so they are in place when it is built and,
  // as locals are destroyed in reverse order, are undone only after it has gone.
  ScopedEnv d("ORVENDA_DRIVES_D", extra);
  ScopedEnv a("ORVENDA_DRIVES_A", "");
  TempHome home;
  EXPECT_EQ(DriveHostRoot('D'), extra);
  EXPECT_FALSE(DriveIsRemovable('D'));
  EXPECT_TRUE(DriveIsRemovable('B'));
  EXPECT_FALSE(DriveIsRemovable('C'));
  EXPECT_FALSE(DriveExists('A'));
  std::string host;
  EXPECT_EQ(TranslateDosPath("A:X", host), kDosInvalidDrive);
  EXPECT_EQ(TranslateDosPath("D:X", host), kDosOk);
  fs::remove_all(extra);
}

TEST(DosErrorFromErrno, MapsTheCodesMessagesShow) {
  struct Case {
    int err;
    int dos;
  } const cases[] = {
      {0, kDosOk},
      {ENOENT, kDosFileNotFound},
      {ENOTDIR, kDosPathNotFound},
      {EMFILE, kDosTooManyOpenFiles},
      {EACCES, kDosAccessDenied},
      {EPERM, kDosAccessDenied},
      {EISDIR, kDosAccessDenied},
      {EBADF, kDosInvalidHandle},
      {ENOMEM, kDosInsufficientMemory},
      {EROFS, kDosWriteProtected},
      {ENXIO, kDosNotReady},
      {ESPIPE, kDosSeekError},
      {EBUSY, kDosSharingViolation},
      {ENOSPC, kDosDiskFull},
      {EDQUOT, kDosDiskFull},
      {EEXIST, kDosFileExists},
      {EINVAL, kDosInvalidParameter},
      {EXDEV, kDosNotSameDevice},
      {EIO, kDosGeneralFailure},
      {EPIPE, kDosGeneralFailure},
  };
  // Several host errors share one DOS code, for example EACCES, EPERM and EISDIR all become
  // kDosAccessDenied, so the errno cannot be recovered from the result.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.err);
    EXPECT_EQ(DosErrorFromErrno(c.err), c.dos);
  }
  EXPECT_EQ(DosErrorText(kDosFileNotFound), "File not found");
  EXPECT_EQ(DosErrorText(kDosAmbiguousName), "Two files differ only in case");
  // A code without a text of its own still gives a printable message.
  EXPECT_EQ(DosErrorText(12345), "Unknown error");
}

TEST(MatchDosWildcard, MatchesNameAndExtensionSeparately) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
    const char* note;
  } const cases[] = {
      {"*.DAT", "SMITH.DAT", true, "star name"},
      {"*.DAT", "smith.dat", true, "case does not count"},
      {"*.DAT", "SMITH.DA", false, "extension too short"},
      {"*.DAT", "SMITH.DATA", false, "extension too long"},
      {"*.DAT", "DAT", false, "no extension"},
      {"QV86?.LAY", "QV861.LAY", true, "? is one character"},
      {"QV86?.LAY", "QV86.LAY", true, "? at the end matches none"},
      {"QV86?.LAY", "QV8612.LAY", false, "? is at most one"},
      {"QV86?.LAY", "QV86X.LBL", false, "extension differs"},
      {"*.*", "ANY.TXT", true, "everything"},
      {"*.*", "NOEXT", true, "*.* takes names without extension"},
      {"*", "NOEXT", true, "* takes a name without extension"},
      {"*", "SMITH.DAT", false, "* alone leaves the extension blank"},
      {"S*", "SMITH", true, "prefix"},
      {"S*.D*", "SMITH.DAT", true, "prefix in both parts"},
      {"S*H.DAT", "SXXXX.DAT", true, "characters after * are ignored"},
      {"SMITH", "SMITH", true, "plain name"},
      {"SMITH", "SMITH.DAT", false, "plain name has a blank extension"},
      {"SMITH.", "SMITH", true, "trailing dot: blank extension"},
      {"????????.???", "A.B", true, "all question marks"},
      {"?", "AB", false, "one question mark, two characters"},
      {"A?C", "AC", false, "? in the middle needs a character when more follows"},
  };
  // Name and extension are matched as two fields, which is why *.* takes NOEXT: the second star
  // accepts a blank extension. A question mark may match nothing only at the end of a field. QV86?
  // takes QV86, but A?C refuses AC, for once ? has taken the C nothing is left for the pattern's
  // own C. What follows a star in a field is not compared, so S*H takes SXXXX.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.note);
    EXPECT_EQ(MatchDosWildcard(c.pattern, c.name), c.match) << c.pattern << " ~ " << c.name;
  }
}

TEST(FindDosFiles, ListsMatchesSortedAndHonoursAttributes) {
  TempHome home;
  Touch(home.Work("b.dat"));
  Touch(home.Work("A.DAT"));
  Touch(home.Work("C.IDX"));
  // A host dot file stays out of the listing even when hidden files are asked for: the second
  // search below finds four entries, and this is not among them.
  Touch(home.Work(".hidden.dat"));
  fs::create_directories(home.Work("DIR.DAT"));
  Touch(home.Work("SECRET.DAT"));
  ASSERT_EQ(SetDosAttributes("SECRET.DAT", kAttrHidden), kDosOk);

  std::vector<DosDirEntry> found;
  // The mask adds entries of a special kind to the plain files. DIR.DAT and SECRET.DAT match the
  // pattern too, but are held back because the mask has neither the directory nor the hidden bit.
  ASSERT_EQ(FindDosFiles("*.DAT", kAttrArchive, found), kDosOk);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].name, "A.DAT");
  EXPECT_EQ(found[1].name, "b.dat");
  EXPECT_EQ(found[0].size, 1u);

  ASSERT_EQ(FindDosFiles("C:\\ORVENDA\\*.DAT", kAttrDirectory | kAttrHidden, found), kDosOk);
  // The order ignores case: A.DAT, b.dat, DIR.DAT, SECRET.DAT. Sorting by byte value would put
  // b.dat last and SECRET.DAT at index 2.
  ASSERT_EQ(found.size(), 4u);
  EXPECT_EQ(found[2].name, "DIR.DAT");
  EXPECT_TRUE(found[2].attributes & kAttrDirectory);
  EXPECT_EQ(found[3].name, "SECRET.DAT");

  ASSERT_EQ(FindDosFiles("*.*", kAttrDirectory, found), kDosOk);
  ASSERT_GE(found.size(), 3u);
  EXPECT_EQ(found[0].name, ".") << "a subdirectory lists its dot entries first";
  EXPECT_EQ(found[1].name, "..");
  EXPECT_EQ(found[1].attributes, kAttrDirectory);
  ASSERT_EQ(FindDosFiles("C:\\*.*", kAttrDirectory, found), kDosOk);
  ASSERT_EQ(found.size(), 1u) << "the root has none";
  EXPECT_EQ(found[0].name, "ORVENDA");

  // Plain files are listed even with a mask of 0. The count of 1 also shows that each search
  // replaces the contents of the vector, which still held ORVENDA from the search before.
  ASSERT_EQ(FindDosFiles("C:*.IDX", 0, found), kDosOk);
  ASSERT_EQ(found.size(), 1u);
  // No match is a success with an empty list; only a directory that cannot be found is an error.
  ASSERT_EQ(FindDosFiles("*.XYZ", 0, found), kDosOk);
  EXPECT_TRUE(found.empty());
  EXPECT_EQ(FindDosFiles("\\NOSUCH\\*.*", 0, found), kDosPathNotFound);
}

TEST(DosFile, PositionedReadAndWrite) {
  TempHome home;
  DosFile file;
  ASSERT_EQ(OpenDosFile("List.Dat", DosOpenMode::Create, file), kDosOk);
  ASSERT_EQ(WriteDosFile(file, 0, "HELLO", 5), kDosOk);
  // HELLO fills bytes 0 to 4 and WORLD bytes 10 to 14, so the size is 15 and bytes 5 to 9 are a
  // gap that reads as zeros. The read of 4 bytes from offset 3 therefore gives L, O and two zeros.
  ASSERT_EQ(WriteDosFile(file, 10, "WORLD", 5), kDosOk);
  std::uint64_t size = 0;
  ASSERT_EQ(DosFileSize(file, size), kDosOk);
  EXPECT_EQ(size, 15u);
  char buffer[32] = {};
  std::size_t got = 0;
  ASSERT_EQ(ReadDosFile(file, 3, buffer, 4, got), kDosOk);
  // The explicit length is needed on the expected side, since a string built from the bare literal
  // would end at the first zero byte.
  EXPECT_EQ(std::string(buffer, got), std::string("LO\0\0", 4));
  ASSERT_EQ(ReadDosFile(file, 12, buffer, sizeof buffer, got), kDosOk);
  EXPECT_EQ(std::string(buffer, got), "RLD") << "short read at the end is no error";
  // A read that starts past the end also succeeds, with a count of 0. Callers have to look at the
  // count, not the status, to notice the end of the file.
  ASSERT_EQ(ReadDosFile(file, 100, buffer, sizeof buffer, got), kDosOk);
  EXPECT_EQ(got, 0u);
  ASSERT_EQ(TruncateDosFile(file, 5), kDosOk);
  ASSERT_EQ(FlushDosFile(file), kDosOk);
  EXPECT_EQ(CloseDosFile(file), kDosOk);
  EXPECT_FALSE(file.IsOpen());
  EXPECT_EQ(CloseDosFile(file), kDosOk) << "closing twice is harmless";
  EXPECT_EQ(Slurp(home.Work("List.Dat")), "HELLO") << "created as spelled";

  ASSERT_EQ(OpenDosFile("LIST.DAT", DosOpenMode::ReadWrite, file), kDosOk);
  // Offset 5 is the end of the file after the truncation above, so this write extends HELLO by one
  // byte.
  ASSERT_EQ(WriteDosFile(file, 5, "!", 1), kDosOk);
  (void)CloseDosFile(file);
  EXPECT_EQ(Slurp(home.Work("List.Dat")), "HELLO!") << "reopened in another case, same file";
  EXPECT_FALSE(fs::exists(home.Work("LIST.DAT")));
}

// The scoped owner closes its file on every way out, and a move hands the
// file over without closing it.
TEST(DosFile, AScopedFileClosesItselfOnce) {
  TempHome home;
  int fd = -1;
  {
    ScopedDosFile first;
    ASSERT_EQ(OpenDosFile("SCOPED.DAT", DosOpenMode::Create, first.Handle), kDosOk);
    // The raw number is kept so that fcntl can ask about the descriptor after its owner has gone:
    // F_GETFD gives -1 for a closed one. Nothing may open a file between the end of the block and
    // that check, or the number could be in use again.
    fd = first.Handle.fd;
    // At the end of the block second is destroyed first and closes the file. The handle in first
    // must no longer be open by then, or the same descriptor number would be closed twice.
    ScopedDosFile second = std::move(first);
    EXPECT_FALSE(first.Handle.IsOpen());
    EXPECT_EQ(second.Handle.fd, fd);
    EXPECT_NE(fcntl(fd, F_GETFD), -1) << "the move left the file open";
  }
  EXPECT_EQ(fcntl(fd, F_GETFD), -1) << "the owner closed it";
  ScopedDosFile written;
  ASSERT_EQ(OpenDosFile("SCOPED.DAT", DosOpenMode::ReadWrite, written.Handle), kDosOk);
  // An explicit close hands back the status, which a destructor cannot do, and leaves the handle
  // closed for the destructor that follows.
  EXPECT_EQ(written.Close(), kDosOk);
  EXPECT_FALSE(written.Handle.IsOpen());
}

TEST(DosFile, OpenErrors) {
  TempHome home;
  DosFile file;
  EXPECT_EQ(OpenDosFile("NOSUCH.DAT", DosOpenMode::Read, file), kDosFileNotFound);
  EXPECT_FALSE(file.IsOpen());
  // Create makes the file but not the directories that lead to it.
  EXPECT_EQ(OpenDosFile("NOSUCH\\X.DAT", DosOpenMode::Create, file), kDosPathNotFound);
  EXPECT_EQ(OpenDosFile("C:\\ORVENDA", DosOpenMode::Read, file), kDosAccessDenied) << "a directory";
  Touch(home.Work("RO.DAT"), "keep");
  ASSERT_EQ(SetDosAttributes("RO.DAT", kAttrReadOnly), kDosOk);
  // Each way of changing a read-only file is tried in turn: open for writing, create, whole-file
  // write and delete. The look at the contents afterwards catches a call that empties the file
  // before it refuses.
  EXPECT_EQ(OpenDosFile("RO.DAT", DosOpenMode::ReadWrite, file), kDosAccessDenied);
  EXPECT_EQ(OpenDosFile("RO.DAT", DosOpenMode::Create, file), kDosAccessDenied);
  EXPECT_EQ(WriteWholeDosFile("RO.DAT", "gone"), kDosAccessDenied);
  EXPECT_EQ(DeleteDosFile("RO.DAT"), kDosAccessDenied);
  EXPECT_EQ(Slurp(home.Work("RO.DAT")), "keep");
  ASSERT_EQ(OpenDosFile("RO.DAT", DosOpenMode::Read, file), kDosOk);
  (void)CloseDosFile(file);
}

// A killed run's work files go at the next start; those of a program
// still running stay.
TEST(DosFile, StaleWorkFilesOfKilledRunsAreRemoved) {
  TempHome home;
  // Yields a process id that belongs to no running process. The child leaves through _exit, which
  // skips the exit handlers and stream buffers it inherited, and waitpid collects it; until then
  // it would linger as a zombie whose id still counts as in use.
  const pid_t gone = fork();
  if (gone == 0) _exit(0);
  ASSERT_GT(gone, 0);
  int status = 0;
  ASSERT_EQ(waitpid(gone, &status, 0), gone);
  const std::string dead = ".QV-DIR.3.orvtmp-" + std::to_string(gone) + "-a1b2c3";
  const std::string older = ".QV86.LAY.orvtmp-Xy12Zq";  // written before the names carried a process id
  // The parent of the test process stands for another program that is still running.
  const std::string running = ".QV86.LAB.orvtmp-" + std::to_string(getppid()) + "-q9w8e7";
  // A name with the caller's own process id is removed as well. The cleanup therefore belongs at
  // the start, before the program has work files of its own that it would delete.
  const std::string own = ".ORVNDA.CFG.orvtmp-" + std::to_string(getpid()) + "-zzzzzz";
  for (const std::string& name : {dead, older, running, own, std::string("QV86.LAY"), std::string(".other")}) {
    Touch(home.Work(name), "x");
  }
  // The three are dead, older and own. The work file of the running process, the ordinary file and
  // the dot file without the work-file mark have to stay.
  EXPECT_EQ(RemoveStaleWorkFilesOfDrives(), 3);
  for (const std::string& name : {dead, older, own}) EXPECT_FALSE(fs::exists(home.Work(name))) << name;
  for (const std::string& name : {running, std::string("QV86.LAY"), std::string(".other")}) {
    EXPECT_TRUE(fs::exists(home.Work(name))) << name;
  }
}

TEST(DosFile, WholeFileWriteReplacesAndLeavesNoTemporaryFile) {
  TempHome home;
  Touch(home.Work("Table.Dat"), "old contents, longer");
  // The write replaces the existing file under its host spelling Table.Dat, and the shorter text
  // must leave nothing of the old contents behind.
  ASSERT_EQ(WriteWholeDosFile("TABLE.DAT", "new"), kDosOk);
  EXPECT_EQ(Slurp(home.Work("Table.Dat")), "new");
  std::string bytes;
  ASSERT_EQ(ReadWholeDosFile("table.dat", bytes), kDosOk);
  EXPECT_EQ(bytes, "new");
  // Counts what lies in the work directory; a temporary file left by the write would make it 2.
  // The count has to come before the appends below, which add ERROR.HST.
  int entries = 0;
  for (const auto& entry : fs::directory_iterator(home.Work(""))) {
    (void)entry;
    ++entries;
  }
  EXPECT_EQ(entries, 1);
  // The first append creates the file; the second reaches the same one in another case and adds to
  // its end.
  ASSERT_EQ(AppendDosFile("ERROR.HST", "one\r\n"), kDosOk);
  ASSERT_EQ(AppendDosFile("error.hst", "two\r\n"), kDosOk);
  EXPECT_EQ(Slurp(home.Work("ERROR.HST")), "one\r\ntwo\r\n");
  ASSERT_EQ(CopyDosFile("TABLE.DAT", "A:COPY.DAT"), kDosOk);
  EXPECT_EQ(Slurp(home.root() + "/a/COPY.DAT"), "new");
  EXPECT_EQ(ReadWholeDosFile("NOSUCH", bytes), kDosFileNotFound);
}

TEST(DosFile, DeleteAndRename) {
  TempHome home;
  Touch(home.Work("Old.Dat"), "1");
  Touch(home.Work("Other.Dat"), "2");
  // The refused renames must leave Old.Dat where it is, since the change of case below still needs
  // it.
  EXPECT_EQ(RenameDosFile("OLD.DAT", "OTHER.DAT"), kDosAccessDenied) << "never over an existing file";
  EXPECT_EQ(RenameDosFile("OLD.DAT", "A:OLD.DAT"), kDosNotSameDevice);
  EXPECT_EQ(RenameDosFile("NONE.DAT", "X.DAT"), kDosFileNotFound);
  // Without regard to case the new name already exists, as the source itself. That match must not
  // count as another file in the way, or a change of case would be refused.
  ASSERT_EQ(RenameDosFile("old.dat", "OLD.DAT"), kDosOk) << "a change of case";
  EXPECT_TRUE(fs::exists(home.Work("OLD.DAT")));
  ASSERT_EQ(RenameDosFile("OLD.DAT", "NEW.DAT"), kDosOk);
  EXPECT_TRUE(DosFileExists("new.dat"));
  EXPECT_FALSE(DosFileExists("OLD.DAT"));
  EXPECT_FALSE(DosFileExists("C:\\ORVENDA")) << "a directory is no file";
  EXPECT_EQ(DeleteDosFile("NEW.DAT"), kDosOk);
  EXPECT_EQ(DeleteDosFile("NEW.DAT"), kDosFileNotFound);
  EXPECT_EQ(DeleteDosFile("C:\\ORVENDA"), kDosAccessDenied);
}

TEST(DosFile, RemovableCapacityMakesTheDiskFill) {
  ScopedEnv capacity("ORVENDA_DRIVES_B_CAPACITY_KBYTES", "4");
  TempHome home;
  std::uint64_t total = 0, free_bytes = 0;
  ASSERT_EQ(DriveTotalBytes('B', total), kDosOk);
  EXPECT_EQ(total, 4096u);
  // With a capacity of 4096 bytes, 3000 used leaves 1096. The second file of 2000 does not fit and
  // must not stay behind in part.
  ASSERT_EQ(WriteWholeDosFile("B:FIRST.DAT", std::string(3000, 'x')), kDosOk);
  ASSERT_EQ(DriveFreeBytes('B', free_bytes), kDosOk);
  EXPECT_EQ(free_bytes, 1096u);
  EXPECT_EQ(WriteWholeDosFile("B:SECOND.DAT", std::string(2000, 'y')), kDosDiskFull);
  EXPECT_FALSE(fs::exists(home.root() + "/b/SECOND.DAT"));
  DosFile file;
  ASSERT_EQ(OpenDosFile("B:FIRST.DAT", DosOpenMode::ReadWrite, file), kDosOk);
  // Only growth counts against the capacity. Overwriting bytes 0 to 2999 takes nothing, the next
  // write grows the file to 4000 and leaves 96, and 100 more are refused.
  EXPECT_EQ(WriteDosFile(file, 0, std::string(3000, 'z').data(), 3000), kDosOk) << "rewriting takes no room";
  EXPECT_EQ(WriteDosFile(file, 3000, std::string(1000, 'z').data(), 1000), kDosOk);
  EXPECT_EQ(WriteDosFile(file, 4000, std::string(100, 'z').data(), 100), kDosDiskFull);
  (void)CloseDosFile(file);
  // 97 bytes are one more than the 96 still free. The free space checked next is again 96, so the
  // refused writes have used none of it.
  EXPECT_EQ(AppendDosFile("B:FIRST.DAT", std::string(97, 'q')), kDosDiskFull);
  ASSERT_EQ(DriveFreeBytes('B', free_bytes), kDosOk);
  EXPECT_EQ(free_bytes, 96u);
  ASSERT_EQ(DriveFreeBytes('C', free_bytes), kDosOk);
  EXPECT_GT(free_bytes, 4096u) << "a fixed drive has the host's space";
  EXPECT_EQ(DriveFreeBytes('Q', free_bytes), kDosInvalidDrive);
}

TEST(DosFile, MissingFloppyFolderIsNotReady) {
  TempHome home;
  fs::remove_all(home.root() + "/b");
  std::string host;
  // The letter is still mapped and only its folder is gone, so the answer is kDosNotReady and not
  // kDosInvalidDrive.
  EXPECT_EQ(TranslateDosPath("B:X", host), kDosNotReady);
  std::uint64_t free_bytes = 0;
  EXPECT_EQ(DriveFreeBytes('B', free_bytes), kDosNotReady);
}

// Runs the attribute tests once for each way of storing attributes, with side files off and on.
// The switch holds for the whole process, so TearDown sets it back to false for the tests that
// follow.
class DosAttributes : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override { UseDosAttributeSideFiles(GetParam()); }
  void TearDown() override { UseDosAttributeSideFiles(false); }
};

TEST_P(DosAttributes, ArchiveBitClearsAndComesBackWhenTheFileChanges) {
  TempHome home;
  Touch(home.Work("LIST.DAT"), "data");
  std::uint8_t attributes = 0;
  ASSERT_EQ(GetDosAttributes("list.dat", attributes), kDosOk);
  EXPECT_EQ(attributes, kAttrArchive) << "a file never backed up";
  ASSERT_EQ(SetDosAttributes("LIST.DAT", 0), kDosOk);
  ASSERT_EQ(GetDosAttributes("LIST.DAT", attributes), kDosOk);
  EXPECT_EQ(attributes, 0);

  DosFile file;
  // Nothing is written here: opening for writing is enough to bring the archive bit back.
  ASSERT_EQ(OpenDosFile("LIST.DAT", DosOpenMode::ReadWrite, file), kDosOk);
  (void)CloseDosFile(file);
  ASSERT_EQ(GetDosAttributes("LIST.DAT", attributes), kDosOk);
  EXPECT_EQ(attributes, kAttrArchive) << "opened for writing";

  ASSERT_EQ(SetDosAttributes("LIST.DAT", 0), kDosOk);
  // Changes the file behind the DOS layer's back. UTIME_OMIT leaves the access time alone, and the
  // modification time becomes 12345 seconds after the epoch, long past. The bit has to come back
  // all the same, so looking only for a newer modification time would not do.
  const timespec times[2] = {{0, UTIME_OMIT}, {12345, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, home.Work("LIST.DAT").c_str(), times, 0), 0);
  ASSERT_EQ(GetDosAttributes("LIST.DAT", attributes), kDosOk);
  EXPECT_EQ(attributes, kAttrArchive) << "changed by another program";

  ASSERT_EQ(SetDosAttributes("LIST.DAT", kAttrReadOnly | kAttrHidden), kDosOk);
  ASSERT_EQ(GetDosAttributes("LIST.DAT", attributes), kDosOk);
  EXPECT_EQ(attributes, kAttrReadOnly | kAttrHidden);
  struct stat st {};
  ASSERT_EQ(stat(home.Work("LIST.DAT").c_str(), &st), 0);
  // 0222 covers the write bits of owner, group and others; all of them must be off.
  EXPECT_EQ(st.st_mode & 0222, 0u) << "read-only lives in the mode bits";
  // Setting attributes replaces the whole set: asking for archive alone also takes away the
  // read-only and hidden bits set above.
  ASSERT_EQ(SetDosAttributes("LIST.DAT", kAttrArchive), kDosOk);
  ASSERT_EQ(GetDosAttributes("LIST.DAT", attributes), kDosOk);
  EXPECT_EQ(attributes, kAttrArchive);

  ASSERT_EQ(GetDosAttributes("C:\\ORVENDA", attributes), kDosOk);
  EXPECT_EQ(attributes, kAttrDirectory);
  EXPECT_EQ(SetDosAttributes("LIST.DAT", kAttrDirectory), kDosAccessDenied);
  EXPECT_EQ(GetDosAttributes("NOSUCH", attributes), kDosFileNotFound);

  // Renamed and deleted files take their attributes along.
  ASSERT_EQ(SetDosAttributes("LIST.DAT", kAttrHidden), kDosOk);
  ASSERT_EQ(RenameDosFile("LIST.DAT", "MOVED.DAT"), kDosOk);
  ASSERT_EQ(GetDosAttributes("MOVED.DAT", attributes), kDosOk);
  EXPECT_EQ(attributes, kAttrHidden);
  ASSERT_EQ(DeleteDosFile("MOVED.DAT"), kDosOk);
  // Makes the file again through the host, without the DOS layer. If the delete had left the
  // stored attributes behind, the new file would come up as hidden.
  Touch(home.Work("MOVED.DAT"));
  ASSERT_EQ(GetDosAttributes("MOVED.DAT", attributes), kDosOk);
  EXPECT_EQ(attributes, kAttrArchive) << "a new file under the old name starts clean";
}

// The generator turns the parameter into the end of the test name, so a failure shows which
// storage was in use.
INSTANTIATE_TEST_SUITE_P(XattrAndSideFile, DosAttributes, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "SideFile" : "Xattr"; });

class FindOnPathTest : public ::testing::Test {
 protected:
  TempHome home;
};

TEST_F(FindOnPathTest, SearchesCurrentDirectoryThenProgramDirectoryThenPath) {
  const std::string& r = home.root();
  fs::create_directories(r + "/a/BIN1");
  fs::create_directories(r + "/c/Bin2");
  const std::string outside = r + "/outside";
  fs::create_directories(outside);
  // The entries are host folders separated by colons: one on A:, one on C: and one outside the
  // drives. The variable is set after the home is built because the paths need its root.
  ScopedEnv path("PATH", r + "/a/BIN1:" + r + "/c/Bin2:" + outside);

  std::string found;
  // The places are filled from the later to the earlier in search order and the older files stay,
  // so each new result shows that the added place comes before the ones already filled.
  Touch(r + "/c/Bin2/Orvnda.Cfg");
  ASSERT_TRUE(FindOnPath("ORVNDA.CFG", found));
  EXPECT_EQ(found, "C:\\BIN2\\ORVNDA.CFG") << "second PATH entry, with a backslash before the name";

  Touch(r + "/a/BIN1/ORVNDA.CFG");
  ASSERT_TRUE(FindOnPath("orvnda.cfg", found));
  EXPECT_EQ(found, "A:\\BIN1\\ORVNDA.CFG") << "PATH is searched left to right";

  // The program's own directory comes before PATH.
  const std::string mine = ProgramHostDirectory() + "/ORVTEST" + std::to_string(getpid()) + ".CFG";
  Touch(mine);
  Touch(r + "/a/BIN1/" + fs::path(mine).filename().string());
  ASSERT_TRUE(FindOnPath(fs::path(mine).filename().string(), found));
  EXPECT_EQ(found, mine);
  fs::remove(mine);

  Touch(home.Work("ORVNDA.CFG"));
  ASSERT_TRUE(FindOnPath("ORVNDA.CFG", found));
  EXPECT_EQ(found, "C:\\ORVENDA\\ORVNDA.CFG") << "the bare name in the current directory wins";

  Touch(outside + "/Only.Here");
  ASSERT_TRUE(FindOnPath("ONLY.HERE", found));
  EXPECT_EQ(found, outside + "/Only.Here") << "a folder off the drives gives a host path";

  EXPECT_FALSE(FindOnPath("MISSING.CFG", found));
  // When nothing is found, the output holds the name as it was asked for.
  EXPECT_EQ(found, "MISSING.CFG");
  EXPECT_FALSE(FindOnPath("", found));
  // Lies in a folder on PATH, so the search comes across the name and has to pass over it because
  // of its kind.
  fs::create_directories(r + "/c/Bin2/ADIR");
  EXPECT_FALSE(FindOnPath("ADIR", found)) << "a directory is not a file";
}

TEST(DosNow, GivesAPlausibleDate) {
  const DosDateTime now = DosNow();
  // The host clock is read here, so the year has only a lower bound; a machine whose clock is set
  // before 2024 fails the test.
  EXPECT_GE(now.year, 2024);
  EXPECT_GE(now.month, 1);
  EXPECT_LE(now.month, 12);
  EXPECT_LT(now.hundredths, 100);
}

}  // namespace
