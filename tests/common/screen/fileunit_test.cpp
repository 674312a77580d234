// Replacing files as one unit: every state a kill can leave behind is
// finished or undone by the next start.
#include "common/screen/fileunit.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/support/temp_home.h"
#include "tests/support/text_lines.h"

namespace {

// Put, Get and Exists take bare file names and find them in the work directory of the test's own
// home.
class FileUnitTest : public ::testing::Test {
 protected:
  // The temporary stream is closed when the statement ends, so the bytes are in the file before
  // the code under test opens it.
  void Put(const std::string& name, const std::string& bytes) const {
    std::ofstream(home_.Work(name), std::ios::binary | std::ios::trunc) << bytes;
  }
  std::string Get(const std::string& name) const { return ReadHostText(home_.Work(name)); }
  bool Exists(const std::string& name) const { return std::filesystem::exists(home_.Work(name)); }

  TempHome home_;
};

TEST_F(FileUnitTest, ReplacesEveryFileAndLeavesNoWorkFile) {
  Put("QV86.LAB", "old headers");
  Put("QV86FLD.LAB", "old fields");
  // QV-DIR.3 does not exist beforehand, so the unit has to create a file as well as replace two. 0
  // means success.
  ASSERT_EQ(ReplaceFilesAsUnit({{"QV86.LAB", "new headers"}, {"QV86FLD.LAB", "new fields"}, {"QV-DIR.3", "dir"}}), 0);
  EXPECT_EQ(Get("QV86.LAB"), "new headers");
  EXPECT_EQ(Get("QV86FLD.LAB"), "new fields");
  EXPECT_EQ(Get("QV-DIR.3"), "dir");
  for (const auto& entry : std::filesystem::directory_iterator(home_.Work(""))) {
    EXPECT_EQ(entry.path().filename().string().rfind("QVUNIT", 0), std::string::npos) << entry.path();
  }
}

// The states between the steps, as a kill leaves them, and what the next
// start finds afterwards.
TEST_F(FileUnitTest, NextStartFinishesOrUndoesAnInterruptedUnit) {
  // The journal decides the outcome: without it the unit is undone and the old contents stay, with
  // it the unit is finished. headers and fields are the contents expected afterwards.
  struct Case {
    const char* note;
    bool journal;      // the journal was written
    bool header_work;  // QVUNIT.000 (new headers) still waits
    bool field_work;   // QVUNIT.001 (new fields) still waits
    const char* headers;
    const char* fields;
  };
  const Case cases[] = {
      {"killed while the work files were written", false, true, false, "old h", "old f"},
      {"both written, no journal yet", false, true, true, "old h", "old f"},
      {"journal written, nothing renamed", true, true, true, "new h", "new f"},
      {"headers renamed, fields not", true, false, true, "new h", "new f"},
      {"both renamed, journal left", true, false, false, "new h", "new f"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    // A waiting work file means its target still has the old text. With a journal and no work file
    // the rename has been done, so the target is new; in "headers renamed, fields not" the start
    // is "new h" beside "old f". Without a journal nothing was renamed yet.
    Put("QV86.LAY", c.header_work || !c.journal ? "old h" : "new h");
    Put("QV86FLD.LAY", c.field_work || !c.journal ? "old f" : "new f");
    if (c.header_work) Put("QVUNIT.000", "new h");
    if (c.field_work) Put("QVUNIT.001", "new f");
    if (c.journal) Put("QVUNIT.JNL", "QVUNIT.000 QV86.LAY\r\nQVUNIT.001 QV86FLD.LAY\r\nEND\r\n");
    // True means that a unit was finished; clearing away work files that have no journal gives
    // false.
    EXPECT_EQ(FinishFileUnit(), c.journal);
    EXPECT_EQ(Get("QV86.LAY"), c.headers);
    EXPECT_EQ(Get("QV86FLD.LAY"), c.fields);
    for (const char* left : {"QVUNIT.000", "QVUNIT.001", "QVUNIT.JNL"}) EXPECT_FALSE(Exists(left)) << left;
  }
}

TEST_F(FileUnitTest, AJournalThatIsNoneChangesNothing) {
  // One flaw is enough to reject the journal. The target then keeps its contents, and both the
  // work file and the journal are removed.
  const char* journals[] = {
      "QVUNIT.000 QV86.LAY\r\n",                     // no END
      "QVUNIT.000 C:\\AUTOEXEC.BAT\r\nEND\r\n",     // not a plain name
      "QVUNIT.000 ..\\QV86.LAY\r\nEND\r\n",
      "QVUNIT.000 ../x\r\nEND\r\n",
      "OTHER.FIL QV86.LAY\r\nEND\r\n",               // not a work file
      "QVUNIT.000 QVUNIT.JNL\r\nEND\r\n",
      "END\r\n",
      "",
  };
  for (const char* journal : journals) {
    SCOPED_TRACE(journal);
    Put("QV86.LAY", "old h");
    Put("QVUNIT.000", "new h");
    Put("QVUNIT.JNL", journal);
    EXPECT_FALSE(FinishFileUnit());
    EXPECT_EQ(Get("QV86.LAY"), "old h");
    EXPECT_FALSE(Exists("QVUNIT.000"));
    EXPECT_FALSE(Exists("QVUNIT.JNL"));
  }
}

TEST_F(FileUnitTest, AFailedWriteKeepsTheOldFiles) {
  Put("QV86.SEL", "old h");
  Put("QV86FLD.SEL", "old f");
  // A directory under the name of the second work file keeps that file from being opened for
  // writing. The unit thus fails part of the way through, and QVUNIT.000 must not stay behind.
  std::filesystem::create_directory(home_.Work("QVUNIT.001"));
  EXPECT_NE(ReplaceFilesAsUnit({{"QV86.SEL", "new h"}, {"QV86FLD.SEL", "new f"}}), 0);
  EXPECT_EQ(Get("QV86.SEL"), "old h");
  EXPECT_EQ(Get("QV86FLD.SEL"), "old f");
  EXPECT_FALSE(Exists("QVUNIT.000"));
  EXPECT_FALSE(Exists("QVUNIT.JNL"));
}

}  // namespace
