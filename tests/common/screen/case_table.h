// Tables of {got, expected, note} cases for the text and number routines,
// each checked under a SCOPED_TRACE of its note.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

template <typename T>
struct TableCase {
  T got;
  T want;
  const char* note;
};

using TextCase = TableCase<std::string>;
using NumberCase = TableCase<int>;

template <typename T>
void CheckTable(std::initializer_list<TableCase<T>> cases) {
  for (const TableCase<T>& c : cases) {
    SCOPED_TRACE(c.note);
    EXPECT_EQ(c.got, c.want);
  }
}

inline void CheckAll(std::initializer_list<TextCase> cases) { CheckTable(cases); }
inline void CheckAll(std::initializer_list<NumberCase> cases) { CheckTable(cases); }
