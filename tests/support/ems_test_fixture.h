// A fresh expanded-memory driver for each test: a new data home, and
// UseKBytes gives the driver a total of its own (ORVENDA_EMS_KBYTES), taken
// back at the end.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/ems.h"
#include "tests/support/temp_home.h"

class EmsTestBase : public ::testing::Test {
 protected:
  void UseKBytes(const char* kbytes) {
    setenv("ORVENDA_EMS_KBYTES", kbytes, 1);
    ResetEmm();
  }
  void TearDown() override {
    unsetenv("ORVENDA_EMS_KBYTES");
    ResetEmm();
  }
  TempHome home_;
};
