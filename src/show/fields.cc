/*
 * Chooses the columns of a listing and their order, from a format or from a list the user typed.
 * Indexes are cast to Field and used in kFieldHeaders alike, so the enum and the headers must keep
 * the same order.
 */
#include "show/fields.h"

namespace dirvex {

namespace {

bool sameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Folds ASCII letters only, whatever the locale: 'A' (65) becomes 'a' (97).
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace

bool hasField(DirectoryFormat format, Field field) {
  if (format == DirectoryFormat::kQmodem) return field != Field::kBehind;
  return field != Field::kMark && field != Field::kCompanion && field != Field::kPassword;
}

std::vector<Field> tableFields(DirectoryFormat format) {
  std::vector<Field> fields;
  for (std::size_t i = 0; i < kFieldCount; ++i) {
    const auto field = static_cast<Field>(i);
    if (field != Field::kBehind && hasField(format, field)) fields.push_back(field);
  }
  return fields;
}

std::vector<Field> narrowFields(DirectoryFormat format) {
  std::vector<Field> fields = {Field::kRecord, Field::kName, Field::kPhone, Field::kBaud,
                               Field::kDate};
  // Mark has to come last: writeTable() looks for it in the last column when it drops an unused
  // one.
  if (format == DirectoryFormat::kQmodem) fields.push_back(Field::kMark);
  return fields;
}

std::optional<std::vector<Field>> fieldsNamed(std::string_view list) {
  std::vector<Field> fields;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = list.find(',', start);
    // An empty name matches no header, so an empty list and "Name," both give nullopt.
    const std::string_view name = list.substr(
        start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    if (sameIgnoringCase(name, "all")) {
      for (std::size_t i = 0; i < kFieldCount; ++i) fields.push_back(static_cast<Field>(i));
    } else {
      std::size_t i = 0;
      while (i < kFieldCount && !sameIgnoringCase(name, kFieldHeaders[i])) ++i;
      if (i == kFieldCount) return std::nullopt;
      // Order and repeats are kept: "phone,name,phone" gives three columns.
      fields.push_back(static_cast<Field>(i));
    }
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return fields;
}

}  // namespace dirvex
