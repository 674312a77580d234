// ORVND.SCR and ORVNDFLD.SCR from data/screens.txt.
#include <functional>
#include <map>

#include "common/screen/definitions.h"
#include "common/screen/masks.h"
#include "tools/datac/datac.h"

namespace {

// Builds two files: a header record for each screen number, and a run of item records that the
// headers point into. ScreenParser reads the lines into a map of Screen values; each directive
// changes the screen opened by the latest "screen" line, and a screen is checked as a whole when
// the next one opens or the input ends. CompileScreens then walks the numbers from 0 to the
// highest, fills gaps with UnusedScreen and hands out item record numbers as it goes. The first
// failure sets the shared error text and passes false up to the caller.
constexpr int kHighestScreen = 999;

// One screen while it is being read. has_area tells a real area from the zeroed header, and where
// keeps the opening line for errors found only at the end of the screen.
struct Screen {
  DefinitionHeaderFields header;
  std::vector<DefinitionField> items;
  bool has_area = false;
  const SourceLine* where = nullptr;
};

// A screen number no source names still has its record, so a program that
// asks for it shows a box that says so instead of a damaged-file error.
Screen UnusedScreen() {
  Screen s;
  s.header = ZeroDefinitionHeader();
  s.header.Title = "Screen Not In Use";
  // This screen does not pass through Place, so its text must fit by hand: columns 20 to 60 give
  // 41, and the 32 characters from column 2 end at 33. The area is one row high, so Row can only
  // be 1.
  s.header.Left = 20;
  s.header.Right = 60;
  s.header.Top = s.header.Bottom = 11;
  s.header.FrameStyle = 3;
  s.header.FrameColor = s.header.TextColor = 15;
  s.header.FrameBackground = s.header.TextBackground = 4;
  s.header.LayoutNumber = -1;
  DefinitionField text;
  text.Text = "This screen number is not in use";
  text.Column = 2;
  text.Row = 1;
  s.items.push_back(text);
  return s;
}

// Both edges belong to the area, hence the + 1: columns 10 to 20 are 11 wide.
int Width(const DefinitionHeaderFields& h) { return h.Right - h.Left + 1; }
int Height(const DefinitionHeaderFields& h) { return h.Bottom - h.Top + 1; }

// Keeps references to the source and the error text, so both must outlive it. Its state is not
// reset between calls, so one parser serves one Parse.
class ScreenParser {
 public:
  ScreenParser(const SourceFile& source, std::string& error) : source_(source), error_(error) {}

  bool Parse(std::map<int, Screen>& screens) {
    std::vector<Token> tokens;
    for (const SourceLine& line : source_.lines) {
      // Set before any check, because Fail takes the place of the error from it.
      line_ = &line;
      if (!Tokenize(source_, line, line.text, tokens, error_)) return false;
      if (tokens[0].quoted) return Fail("a line starts with a directive, not a quoted text");
      const std::string& word = tokens[0].text;
      if (word == "screen") {
        if (!StartScreen(tokens, screens)) return false;
        continue;
      }
      if (current_ == nullptr) return Fail("\"" + word + "\" before the first \"screen\" line");
      if (!Directive(word, tokens)) return false;
    }
    // No further "screen" line comes to close the last screen, so it is checked here; a source
    // without screens passes.
    return current_ == nullptr || Finish();
  }

 private:
  // Returns false in every case, so a check can report and leave in one return statement or at the
  // end of a || chain.
  bool Fail(const std::string& what) {
    error_ = ErrorAt(source_, *line_, what);
    return false;
  }

  // least and most count the directive word too, so "frame STYLE [F/B]" is 2 to 3. Callers test
  // this first, since it guards their reads of tokens[1] and beyond.
  bool Count(const std::vector<Token>& tokens, std::size_t least, std::size_t most, std::string_view form) {
    if (tokens.size() < least || tokens.size() > most) return Fail("expected: " + std::string(form));
    return true;
  }

  bool Number(const Token& token, int lo, int hi, int& value, std::string_view what) {
    if (token.quoted || !ParseNumber(token.text, lo, hi, value)) {
      return Fail(std::string(what) + " must be a number from " + std::to_string(lo) + " to " + std::to_string(hi));
    }
    return true;
  }

  // Writes the two colours only after both have parsed, so a bad pair leaves the earlier ones.
  bool Colors(const Token& token, std::uint8_t& foreground, std::uint8_t& background) {
    int f = 0, b = 0;
    if (token.quoted || !ParseColors(token.text, f, b)) return Fail("colours are written F/B, each 0 to 15");
    foreground = static_cast<std::uint8_t>(f);
    background = static_cast<std::uint8_t>(b);
    return true;
  }

  bool StartScreen(const std::vector<Token>& tokens, std::map<int, Screen>& screens) {
    // The screen before is checked first, so its missing area or items are reported ahead of a
    // mistake in this line.
    if (current_ != nullptr && !Finish()) return false;
    int number = 0;
    if (!Count(tokens, 2, 2, "screen NUMBER") || !Number(tokens[1], 0, kHighestScreen, number, "the screen number")) {
      return false;
    }
    // Starting from -1 again lets each file begin at screen 0; the count check below covers the
    // numbers of all files together.
    if (line_->path != last_path_) last_ = -1, last_path_ = line_->path;  // numbers ascend within each file
    if (screens.count(number) != 0) return Fail("screen " + std::to_string(number) + " is defined twice");
    if (number <= last_) {
      return Fail("screen " + std::to_string(number) + " follows screen " + std::to_string(last_) +
                  ": the numbers must ascend");
    }
    last_ = number;
    Screen screen;
    // These values stand unless "frame" or "colors" replaces them, so an area and one item make a
    // complete screen. No directive changes LayoutNumber.
    screen.header = ZeroDefinitionHeader();
    screen.header.FrameStyle = 3;
    screen.header.FrameColor = 15;
    screen.header.FrameBackground = 1;
    screen.header.TextColor = 14;
    screen.header.TextBackground = 1;
    screen.header.LayoutNumber = -1;
    screen.where = line_;
    // The map belongs to the caller of Parse, and its nodes do not move, so current_ stays valid
    // as more screens are added.
    current_ = &(screens[number] = screen);
    number_ = number;
    return true;
  }

  // Moves line_ to the screen's opening line while it checks, so Fail names that line and not the
  // one that happened to end the screen, then puts it back.
  bool Finish() {
    const SourceLine* here = line_;
    line_ = current_->where;
    const std::string name = "screen " + std::to_string(number_);
    const bool ok = current_->has_area ? (!current_->items.empty() || Fail(name + " has no items"))
                                       : Fail(name + " has no \"area\" line");
    line_ = here;
    return ok;
  }

  bool Directive(const std::string& word, const std::vector<Token>& tokens) {
    DefinitionHeaderFields& h = current_->header;
    if (word == "title") {
      // When Count fails, its message is replaced by the one given here, so the user sees the
      // second text.
      if (!Count(tokens, 2, 2, "title \"TEXT\"") || !tokens[1].quoted) return Fail("the title is a quoted text");
      if (tokens[1].text.size() > kTitleLength) return Fail("a title holds at most 60 characters");
      h.Title = tokens[1].text;
      return true;
    }
    if (word == "area") return Area(tokens);
    if (word == "frame") {
      int style = 0;
      if (!Count(tokens, 2, 3, "frame STYLE [F/B]") || !Number(tokens[1], 0, 5, style, "the frame style")) return false;
      h.FrameStyle = static_cast<std::uint8_t>(style);
      // Without a third token the frame keeps the colours it had.
      return tokens.size() < 3 || Colors(tokens[2], h.FrameColor, h.FrameBackground);
    }
    if (word == "colors") return Count(tokens, 2, 2, "colors F/B") && Colors(tokens[1], h.TextColor, h.TextBackground);
    if (word == "shadow") {
      h.Shadow = 1;
      return Count(tokens, 1, 1, "shadow");
    }
    if (word == "function-key-exit") {
      h.FunctionKeyExit = 1;
      return Count(tokens, 1, 1, "function-key-exit");
    }
    if (word == "help") {
      if (!Count(tokens, 2, 2, "help \"NAME\"") || !tokens[1].quoted || tokens[1].text.size() > kHelpNameUsed) {
        return Fail("the help name is a quoted text of at most 16 characters");
      }
      h.HelpName = tokens[1].text;
      // Raises ASCII a to z only, as 'q' (113) to 'Q' (81); other characters stay, and the length
      // checked above does not change.
      for (char& c : h.HelpName) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
      return true;
    }
    if (word == "text") return Text(tokens);
    if (word == "field") return Field(tokens);
    return Fail("unknown directive \"" + word + "\"");
  }

  bool Area(const std::vector<Token>& tokens) {
    int left = 0, top = 0, right = 0, bottom = 0;
    // The order matters: left and top must be parsed before they serve as the lowest right and
    // bottom. After "area 5 3 ..." the right column must be 5 to 80 and the bottom row 3 to 25, so
    // an area has at least one cell.
    if (!Count(tokens, 5, 5, "area LEFT TOP RIGHT BOTTOM") || !Number(tokens[1], 1, 80, left, "the left column") ||
        !Number(tokens[2], 1, 25, top, "the top row") || !Number(tokens[3], left, 80, right, "the right column") ||
        !Number(tokens[4], top, 25, bottom, "the bottom row")) {
      return false;
    }
    DefinitionHeaderFields& h = current_->header;
    h.Left = static_cast<std::uint8_t>(left);
    h.Top = static_cast<std::uint8_t>(top);
    h.Right = static_cast<std::uint8_t>(right);
    h.Bottom = static_cast<std::uint8_t>(bottom);
    current_->has_area = true;
    return true;
  }

  // Checks and stores a position counted from 1 at the area's own corner, not the screen's. It
  // needs the area's size, which is why the "area" line has to come before the items.
  bool Place(const Token& column_token, const Token& row_token, int width, DefinitionField& item) {
    if (!current_->has_area) return Fail("items come after the \"area\" line");
    const DefinitionHeaderFields& h = current_->header;
    int column = 0, row = 0;
    if (!Number(column_token, 1, Width(h), column, "the column") || !Number(row_token, 1, Height(h), row, "the row")) {
      return false;
    }
    // In an area 41 wide, 40 characters at column 2 end at 41 and fit; at column 3 they would end
    // at 42 and are refused.
    if (column + width - 1 > Width(h)) {
      return Fail("the item runs past the right edge of the area (" + std::to_string(Width(h)) + " columns)");
    }
    item.Column = static_cast<std::uint8_t>(column);
    item.Row = static_cast<std::uint8_t>(row);
    return true;
  }

  bool Text(const std::vector<Token>& tokens) {
    if (!Count(tokens, 4, 4, "text COLUMN ROW \"TEXT\"") || !tokens[3].quoted) return Fail("the text is quoted");
    if (tokens[3].text.size() > kFieldTextLength) return Fail("an item text holds at most 80 characters");
    DefinitionField item;
    item.Kind = kTextItem;
    item.Text = tokens[3].text;
    if (!Place(tokens[1], tokens[2], static_cast<int>(item.Text.size()), item)) return false;
    current_->items.push_back(item);
    return true;
  }

  bool Field(const std::vector<Token>& tokens) {
    // Four fixed tokens leave room for at most 16 options.
    if (!Count(tokens, 4, 20, "field COLUMN ROW LENGTH [options]")) return false;
    DefinitionField item;
    item.Kind = kInputItem;
    int length = 0;
    if (!Number(tokens[3], 1, 80, length, "the length")) return false;
    item.Length = static_cast<std::uint8_t>(length);
    // The item joins the screen only after its options and its place have passed, so a refused
    // field is not half added.
    for (std::size_t i = 4; i < tokens.size(); ++i) {
      if (!FieldOption(tokens[i], item)) return false;
    }
    if (!Place(tokens[1], tokens[2], length, item)) return false;
    current_->items.push_back(item);
    return true;
  }

  // Splits at the first equals sign: "mask=7" gives the name mask and the value 7. A word without
  // one, such as "skip", is all name and has an empty value.
  bool FieldOption(const Token& token, DefinitionField& item) {
    const std::string& text = token.text;
    const std::size_t equals = text.find('=');
    const std::string name = text.substr(0, equals);
    const std::string value = equals == std::string::npos ? std::string() : text.substr(equals + 1);
    // Wrapped as an unquoted token so that Number and Colors can check it like any other.
    const Token value_token{value, false};
    int n = 0;
    // Generic because the target fields differ in type. The cast does not check, so the range
    // given by each caller must fit its field.
    auto number = [&](int lo, int hi, auto& field) {
      if (!Number(value_token, lo, hi, n, name)) return false;
      field = static_cast<std::remove_reference_t<decltype(field)>>(n);
      return true;
    };
    if (token.quoted) return Fail("field options are words, not quoted texts");
    if (name == "mask") return number(0, kMaskCount - 1, item.Mask);
    if (name == "type") return number(0, 255, item.FieldType);
    // Stops two below the highest set number that messages.cpp accepts as an answer.
    if (name == "class") return number(0, kCharSetCount - 3, item.CharClass);
    if (name == "number") return number(-32768, 32767, item.RecordOffset);
    if (name == "colors") return Colors(value_token, item.Color, item.Background);
    // Flags take no value, so "skip=1" falls through to the unknown option error.
    if (equals == std::string::npos) {
      // The assignment yields 1, which returns as true: the flag is set and success reported in
      // one step.
      if (name == "skip") return (item.SkipMark = 1);
      if (name == "auto") return (item.AutoAdvance = 1);
      if (name == "required") return (item.Required = 1);
    }
    return Fail("unknown field option \"" + text + "\"");
  }

  const SourceFile& source_;
  std::string& error_;
  // The line that Fail reports; Finish changes it for a moment.
  const SourceLine* line_ = nullptr;
  // Null until the first "screen" line, which is how Parse knows that a directive came too early.
  Screen* current_ = nullptr;
  int number_ = 0;
  int last_ = -1;
  std::string last_path_;
};

}  // namespace

bool CompileScreens(const SourceFile& source, std::vector<std::uint8_t>& headers, std::vector<std::uint8_t>& fields,
                    std::string& error) {
  std::map<int, Screen> screens;
  ScreenParser parser(source, error);
  if (!parser.Parse(screens)) return false;
  // Screens count from 0, so n is itself the record index, and last + 1 records are needed; no
  // screens give -1 and two empty outputs.
  const int last = screens.empty() ? -1 : screens.rbegin()->first;

  headers.assign(static_cast<std::size_t>(last + 1) * kDefinitionHeaderSize, 0);
  fields.clear();
  // Record number of the next item across all screens. An unused screen takes one too, for its
  // text.
  int next_field = 0;
  for (int n = 0; n <= last; ++n) {
    const auto found = screens.find(n);
    Screen screen = found != screens.end() ? found->second : UnusedScreen();
    // The items of a screen stand one after another; the last one's Next
    // leads back to the first, closing the chain.
    const int first = next_field;
    screen.header.FirstField = static_cast<std::int16_t>(first);
    const int count = static_cast<int>(screen.items.size());
    for (int i = 0; i < count; ++i) {
      DefinitionField& item = screen.items[static_cast<std::size_t>(i)];
      // Three items starting at record 10 get 11, 12 and 10; a single item points to itself.
      item.NextRecord = static_cast<std::int16_t>(i + 1 < count ? first + i + 1 : first);
      // Grown before the span is taken, since resize may move the storage and leave an older span
      // dangling.
      fields.resize(fields.size() + kDefinitionFieldSize);
      EncodeDefinitionField(item, Bytes(fields).subspan(fields.size() - kDefinitionFieldSize));
    }
    next_field += count;
    EncodeDefinitionHeader(screen.header, Bytes(headers).subspan(static_cast<std::size_t>(n) * kDefinitionHeaderSize,
                                                                 kDefinitionHeaderSize));
  }
  return true;
}
