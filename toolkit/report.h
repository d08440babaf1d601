// What the tools show about a file: a tree of named fields, printed either as
// indented readable text or as JSON with the same names and values.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kelvarn {

class Report {
 public:
  enum class Kind { kText, kNumber, kBool, kObject, kList };

  Report() : kind_(Kind::kObject) {}
  static Report text(std::string_view value);
  static Report number(double value);
  static Report flag(bool value);
  static Report list();

  // Fields of an object, in the order added; each returns the object.
  Report& add(std::string_view name, std::string_view value);
  Report& add(std::string_view name, const char* value) {
    return add(name, std::string_view(value));
  }
  Report& add(std::string_view name, double value);
  Report& add(std::string_view name, int value) { return add(name, double(value)); }
  Report& add(std::string_view name, std::int64_t value) {
    return add(name, double(value));
  }
  Report& add(std::string_view name, std::size_t value) {
    return add(name, double(value));
  }
  Report& add_flag(std::string_view name, bool value);
  // A character field: the character itself as text.
  Report& add_char(std::string_view name, char value);
  // A nested object or list, returned for filling.
  Report& object(std::string_view name);
  Report& list(std::string_view name);
  // A new object at the end of a list.
  Report& item();
  // A scalar at the end of a list.
  void push(Report value);

  // "name: value" lines, nested objects indented; a list item whose fields are
  // all one-line scalars takes one line; a text of several lines follows its
  // name, each line indented. Other control characters show as \xNN.
  std::string render_text() const;
  // JSON; bytes outside printable ASCII as \u00NN (the byte's own code).
  std::string render_json() const;

 private:
  explicit Report(Kind kind) : kind_(kind) {}
  void text_lines(std::string& out, int indent) const;
  std::string scalar_text() const;
  void json(std::string& out, int indent) const;
  bool all_scalar() const;
  bool multi_line() const;

  Kind kind_;
  std::string text_;
  double number_ = 0;
  bool flag_ = false;
  std::vector<std::pair<std::string, Report>> fields_;
  std::vector<Report> items_;
};

}  // namespace kelvarn
