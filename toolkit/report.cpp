/*
 * Holds a report as a tree of named fields, list items and scalar values, and prints it as
 * indented text or as JSON. Callers build the tree through the add calls, which return the same
 * node for chaining, and through object, list and item, which return the new child to fill. Both
 * renderers then walk the tree recursively, adding two spaces of indent per level and appending to
 * one output string. Fields and items come out in the order they were added.
 */
#include "toolkit/report.h"

#include <cmath>
#include <cstdio>

namespace kelvarn {

namespace {

// Pads with zeros to the given digits: byte 9 with prefix \x and two digits becomes \x09.
std::string hex_escape(const char* prefix, unsigned char c, int digits) {
  char buffer[12];
  std::snprintf(buffer, sizeof buffer, "%s%0*X", prefix, digits, c);
  return buffer;
}

std::string number_text(double value) {
  // Whole values below 1e15 print as plain integers, a range that long long holds exactly. Others
  // get up to nine significant digits: 3 gives "3", 2.5 gives "2.5".
  if (std::trunc(value) == value && std::fabs(value) < 1e15) {
    return std::to_string(static_cast<long long>(value));
  }
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.9g", value);
  return buffer;
}

std::string readable(std::string_view text) {
  std::string out;
  for (unsigned char c : text) {
    // Control bytes, line ends among them, become escapes, so a value stays on its output line.
    // Bytes of 128 and up pass unchanged.
    if (c < 32 || c == 127) {
      out += hex_escape("\\x", c, 2);
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::string json_string(std::string_view text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 32 || c >= 127) {
      out += hex_escape("\\u", c, 4);
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

}  // namespace

Report Report::text(std::string_view value) {
  Report r(Kind::kText);
  r.text_ = std::string(value);
  return r;
}

Report Report::number(double value) {
  Report r(Kind::kNumber);
  r.number_ = value;
  return r;
}

Report Report::flag(bool value) {
  Report r(Kind::kBool);
  r.flag_ = value;
  return r;
}

Report Report::list() {
  return Report(Kind::kList);
}

Report& Report::add(std::string_view name, std::string_view value) {
  // No search is made for an equal name, so adding a name twice gives two fields.
  fields_.emplace_back(std::string(name), text(value));
  return *this;
}

Report& Report::add(std::string_view name, double value) {
  fields_.emplace_back(std::string(name), number(value));
  return *this;
}

Report& Report::add_flag(std::string_view name, bool value) {
  fields_.emplace_back(std::string(name), flag(value));
  return *this;
}

Report& Report::add_char(std::string_view name, char value) {
  // The length is given as 1, so a zero byte is kept as a character and shows as \x00 in text.
  return add(name, std::string_view(&value, 1));
}

Report& Report::object(std::string_view name) {
  fields_.emplace_back(std::string(name), Report());
  // The reference is into fields_, so fill the child before adding the next field to this node,
  // which may move it.
  return fields_.back().second;
}

Report& Report::list(std::string_view name) {
  fields_.emplace_back(std::string(name), list());
  return fields_.back().second;
}

Report& Report::item() {
  items_.emplace_back();
  return items_.back();
}

void Report::push(Report value) {
  items_.push_back(std::move(value));
}

bool Report::multi_line() const {
  return kind_ == Kind::kText && text_.find('\n') != std::string::npos;
}

// Decides whether a list item fits on one line: a nested object, a list or a text with a line end
// rules that out.
bool Report::all_scalar() const {
  for (const auto& [name, value] : fields_) {
    if (value.kind_ == Kind::kObject || value.kind_ == Kind::kList ||
        value.multi_line()) {
      return false;
    }
  }
  return true;
}

std::string Report::scalar_text() const {
  switch (kind_) {
    case Kind::kText:
      return readable(text_);
    case Kind::kNumber:
      return number_text(number_);
    case Kind::kBool:
      return flag_ ? "yes" : "no";
    default:
      return "";
  }
}

void Report::text_lines(std::string& out, int indent) const {
  const std::string pad(static_cast<std::size_t>(indent), ' ');
  if (kind_ == Kind::kList) {
    if (items_.empty()) out += pad + "(none)\n";
    for (const Report& item : items_) {
      // List items take one of three forms: a bare scalar on its own line, an object of scalars
      // joined as "entry: 1, name: X", or a "-" line with the fields indented below it.
      if (item.kind_ != Kind::kObject) {
        out += pad + item.scalar_text() + "\n";
      } else if (item.all_scalar()) {
        std::string line;
        for (const auto& [name, value] : item.fields_) {
          if (!line.empty()) line += ", ";
          line += name + ": " + value.scalar_text();
        }
        out += pad + line + "\n";
      } else {
        out += pad + "-\n";
        item.text_lines(out, indent + 2);
      }
    }
    return;
  }
  for (const auto& [name, value] : fields_) {
    if (value.kind_ == Kind::kObject || value.kind_ == Kind::kList) {
      out += pad + name + ":\n";
      value.text_lines(out, indent + 2);
    } else if (value.multi_line()) {
      // A text of several lines is shown as the lines themselves.
      out += pad + name + ":\n";
      std::string_view rest = value.text_;
      while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        // Without a further line end, end is npos and substr takes all that is left.
        out += pad + "  | " + readable(rest.substr(0, end)) + "\n";
        // Steps past the line end as well, so a final one adds no empty line: "a\nb\n" prints two
        // lines.
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
      }
    } else {
      out += pad + name + ": " + value.scalar_text() + "\n";
    }
  }
}

std::string Report::render_text() const {
  std::string out;
  text_lines(out, 0);
  return out;
}

void Report::json(std::string& out, int indent) const {
  // Children are indented two deeper than the closing bracket. The opening bracket gets no indent
  // here, since the caller has already written what precedes it on the line.
  const std::string pad(static_cast<std::size_t>(indent + 2), ' ');
  const std::string close(static_cast<std::size_t>(indent), ' ');
  switch (kind_) {
    case Kind::kText:
      out += json_string(text_);
      return;
    case Kind::kNumber:
      out += number_text(number_);
      return;
    case Kind::kBool:
      out += flag_ ? "true" : "false";
      return;
    case Kind::kList:
      if (items_.empty()) {
        out += "[]";
        return;
      }
      out += "[\n";
      for (std::size_t i = 0; i < items_.size(); ++i) {
        out += pad;
        items_[i].json(out, indent + 2);
        // The comma is left off after the last item, as JSON allows none there.
        out += i + 1 < items_.size() ? ",\n" : "\n";
      }
      out += close + "]";
      return;
    case Kind::kObject:
      if (fields_.empty()) {
        out += "{}";
        return;
      }
      out += "{\n";
      for (std::size_t i = 0; i < fields_.size(); ++i) {
        out += pad + json_string(fields_[i].first) + ": ";
        fields_[i].second.json(out, indent + 2);
        out += i + 1 < fields_.size() ? ",\n" : "\n";
      }
      out += close + "}";
      return;
  }
}

std::string Report::render_json() const {
  std::string out;
  json(out, 0);
  return out + "\n";
}

}  // namespace kelvarn
