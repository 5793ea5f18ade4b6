// The generic field editor: a list of typed fields, each bound to the
// variable it edits in place, shown 15 to a page and changed one at a time.
#pragma once
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

constexpr int kFieldFlag = 0;
constexpr int kFieldNumber = 1;
constexpr int kFieldText = 2;
constexpr int kFieldChoice = 3;

// Fields shown on one page of a list.
constexpr int kFieldsPerPage = 15;

// The edited variable: a flag, a number, or a text (text and choice kinds).
// The field does not own it.
using TFieldValue = std::variant<bool*, int64_t*, std::string*>;

struct TField {
  std::string label;
  int kind = kFieldFlag;
  TFieldValue value;
  int maxLen = 0;            // text kind
  int64_t min = 0, max = 0;  // number kind
  // Kinds 0..2: a help line shown when the field is picked (may be empty).
  // Choice kind: the options, "value=description" separated by "|".
  std::string help;
};

using TFields = std::vector<TField>;

void AddField(TFields& list, const std::string& label, int kind, TFieldValue value, int maxLen = 0,
              int64_t min = 0, int64_t max = 0, const std::string& help = std::string());

// The value as shown: "Yes"/"No", the decimal number, or the text.
std::string FieldText(const TField& field);

// Shows the fields page by page and lets the user change them until Q,
// Escape or Enter. True when at least one edit was made (also one that ended
// where it began, such as a flag toggled twice).
bool EditFields(const std::string& title, TFields& fields,
                const std::string& footnote = std::string());
