/*
 * Runs the generic field editor. AddField builds the list and FieldText renders a value.
 * EditFields pages through the list, reads a key, maps it to a row on the current page and hands
 * that field to EditField. EditField changes the bound variable through its pointer according to
 * the field's kind. Changes land in the caller's variables at once; the returned flag only reports
 * whether any edit was made.
 */
#include "setup/cfgkit/fields.h"

#include <algorithm>

#include "setup/cfgkit/screens.h"

void AddField(TFields& list, const std::string& label, int kind, TFieldValue value, int maxLen,
              int64_t min, int64_t max, const std::string& help) {
  TField f;
  f.label = label;
  f.kind = kind;
  f.value = value;
  f.maxLen = maxLen;
  f.min = min;
  f.max = max;
  f.help = help;
  list.push_back(f);
}

std::string FieldText(const TField& field) {
  // The pointer the variant holds decides the text, not the kind, so a choice field shows its
  // text.
  if (bool* const* b = std::get_if<bool*>(&field.value)) return **b ? "Yes" : "No";
  if (int64_t* const* n = std::get_if<int64_t*>(&field.value)) return std::to_string(**n);
  if (std::string* const* s = std::get_if<std::string*>(&field.value)) return **s;
  return std::string();
}

namespace {

// Edits one field by its kind; true when the edit counts as a change.
bool EditField(TField& f) {
  bool* const* flag = std::get_if<bool*>(&f.value);
  int64_t* const* number = std::get_if<int64_t*>(&f.value);
  std::string* const* text = std::get_if<std::string*>(&f.value);
  // A kind that does not match the variant's pointer changes nothing and returns false.
  switch (f.kind) {
    case kFieldFlag:
      if (!flag) return false;
      **flag = !**flag;
      return true;
    case kFieldNumber: {
      int64_t v = 0;
      // An answer that is not a number, or is out of range, leaves the value as it was and counts
      // as no change.
      if (!number || !AskNumber(f.label, **number, f.min, f.max, &v)) return false;
      **number = v;
      return true;
    }
    case kFieldText:
      if (!text) return false;
      **text = AskText(f.label, **text, f.maxLen);
      return true;
    case kFieldChoice:
      return text && AskChoice(f.label, f.help, **text);
    default:
      return false;
  }
}

}  // namespace

bool EditFields(const std::string& title, TFields& fields, const std::string& footnote) {
  const int count = static_cast<int>(fields.size());
  // Rounded up: 31 fields give 3 pages; no fields give 0 pages.
  const int pages = (count + kFieldsPerPage - 1) / kFieldsPerPage;
  int page = 0;
  bool changed = false;
  for (;;) {
    std::string heading = title;
    if (pages > 1) {
      heading += "  (page " + std::to_string(page + 1) + " of " + std::to_string(pages) + ")";
    }
    Title(heading);
    const int first = page * kFieldsPerPage;
    // The last page may be short: with 31 fields, page index 2 starts at 30 and shows one row.
    const int onPage = std::min(kFieldsPerPage, count - first);
    for (int i = 0; i < onPage; ++i) {
      const TField& f = fields[static_cast<size_t>(first + i)];
      MenuRow(std::string(1, kSelectionKeys[i]), f.label, StripColours(FieldText(f)));
    }
    SayLn();
    if (!footnote.empty()) SayLn("  " + footnote, kColDim);
    if (pages > 1 && page + 1 < pages) MenuRow("+", "Next page");
    if (pages > 1 && page > 0) MenuRow("-", "Previous page");
    MenuRow("Q", "Done");
    SayLn();
    Say("  Choice: ", kColNormal);
    std::string key = ReadKey();

    // Enter and Escape end the editor just as Q does.
    if (key == "Q" || key == "\033" || key == "\r") return changed;
    if (key == "+" && page + 1 < pages) {
      ++page;
      continue;
    }
    if (key == "-" && page > 0) {
      --page;
      continue;
    }
    // Keys longer than one character are ignored.
    if (key.size() != 1) continue;
    int row = -1;
    for (int i = 0; i < onPage; ++i) {
      // ReadKey upper-cases single letters, so 'a' picks row A. The selection keys leave out Q, so
      // Q always means Done.
      if (kSelectionKeys[i] == key[0]) row = i;
    }
    if (row < 0) continue;
    TField& f = fields[static_cast<size_t>(first + row)];
    SayLn(key);
    SayLn();
    // A choice field keeps its options in help, so help is not printed as a line for it.
    if (!f.help.empty() && f.kind != kFieldChoice) SayLn("  " + f.help, kColDim);
    if (EditField(f)) changed = true;
  }
}
