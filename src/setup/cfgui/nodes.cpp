/*
 * Reads, edits and writes NODE<n>.DAT files as vectors of text lines. ParseNodeLine splits a line
 * into an upper-case keyword, its value and whether a leading ";" switched it off. GetNodeKey and
 * SetNodeKey both find the first line with a given keyword through it, so the line read is the
 * line rewritten. EditNode loads the file, or the template when there is none, copies the edited
 * keys into locals bound to fields, puts them back with SetNodeKey and saves the whole line list.
 * NodeSetup lists the existing files for nodes 1 to 20 and leads into EditNode for any node
 * number.
 */
#include "setup/cfgui/nodes.h"

#include "common/text.h"
#include "platform/fs.h"
#include "setup/cfgkit/cfgfiles.h"
#include "setup/cfgkit/fields.h"
#include "setup/cfgkit/screens.h"
#include "setup/cfgui/tableshow.h"
#include "setup/doorkit/door.h"
#include "setup/kelvrec/gamefiles.h"
#include "setup/kelvrec/settings.h"

// Options are separated by "|". The text before each "=" is a BBSTYPE value, as in the template's
// "BBSTYPE DOORSYS", and the text after it is its label.
const char kDropFileTypes[] =
    "DOORSYS=DOOR.SYS (GAP, Synchronet, Renegade, Telegard, Wildcat 4...)"
    "|DORINFO=DORINFO<n>.DEF (RBBS, QuickBBS, RemoteAccess...)"
    "|WWIV=CHAIN.TXT (WWIV)"
    "|WILDCAT=CALLINFO.BBS (Wildcat! 3)"
    "|SPITFIRE=SFDOORS.DAT (Spitfire)"
    "|PCBOARD=PCBOARD.SYS (PCBoard)"
    "|DOOR32=DOOR32.SYS";

namespace {

// Nodes the list shows; higher numbers can still be edited.
constexpr int kListedNodes = 20;
// Upper bound of the node number the sysop may enter.
constexpr int kMaxNode = 999;

struct TNodeLine {
  std::string keyword;  // upper case
  std::string value;
  bool active = false;
};

// For example, "; COMPORT 1" gives active false, keyword "COMPORT" and value "1". A blank line
// gives an empty keyword and active false.
TNodeLine ParseNodeLine(const std::string& line) {
  TNodeLine out;
  std::string t = Trim(line);
  out.active = !t.empty() && t[0] != ';';
  // Trimmed again after the ";" so that a blank between ";" and the keyword does not end up in the
  // keyword.
  if (!t.empty() && t[0] == ';') t = Trim(t.substr(1));
  size_t blank = 0;
  while (blank < t.size() && !IsBlank(t[blank])) ++blank;
  out.keyword = UpperAscii(t.substr(0, blank));
  // The value is everything after the one separating blank, trimmed, so inner blanks in a value
  // such as a BBS name are kept.
  if (blank < t.size()) out.value = Trim(t.substr(blank + 1));
  return out;
}

std::string FileNameOf(const std::string& path) {
  size_t sep = path.find_last_of("/\\");
  return sep == std::string::npos ? path : path.substr(sep + 1);
}

// Gives the fallback for empty or non-numeric text.
int64_t NumberOr(const std::string& text, int64_t fallback) {
  int64_t v = 0;
  return TryParseInt64(text, &v) ? v : fallback;
}

}  // namespace

TNodeKey GetNodeKey(const std::vector<std::string>& lines, const std::string& keyword) {
  for (const std::string& line : lines) {
    TNodeLine l = ParseNodeLine(line);
    // Lines with an empty keyword are never matched. Only the first matching line counts; later
    // duplicates are ignored.
    if (!l.keyword.empty() && l.keyword == keyword) return {l.value, l.active};
  }
  return {};
}

void SetNodeKey(std::vector<std::string>& lines, const std::string& keyword,
                const std::string& value, bool active) {
  // For example, keyword "COMPORT", value "2" and inactive give ";COMPORT 2". An empty value gives
  // the bare keyword.
  std::string line = (active ? "" : ";") + keyword;
  if (!value.empty()) line += " " + value;
  for (std::string& existing : lines) {
    TNodeLine l = ParseNodeLine(existing);
    if (!l.keyword.empty() && l.keyword == keyword) {
      // Only the first matching line is replaced; every other line, including comments and unknown
      // keys, stays as it was.
      existing = line;
      return;
    }
  }
  // A keyword the file lacks is appended at the end.
  lines.push_back(line);
}

std::string NodeFilePath(TGameFolder& game, int n) {
  // The name as it is spelled on disk, so that rewriting the file keeps it
  // (an exact match wins where names differ by case).
  const std::string name = "NODE" + std::to_string(n) + ".DAT";
  std::string real;
  // When no file matches under any case, the canonical upper-case name is used, which is also the
  // name a new file gets.
  return game.dir + (plat::FindNameNoCase(game.dir, name, &real) ? real : name);
}

std::vector<std::string> NodeTemplate(int n, const std::string& bbsName) {
  const std::string num = std::to_string(n);
  return {"**Odan Vane's Node Data System, for node " + num,
          "BBSNAME " + bbsName,
          "BBSTYPE DOORSYS",
          ";COMPORT 1",
          "FOSSIL",
          "LOCKBAUD 0",
          "STATUS ON",
          "STATFORE 15",
          "STATBACK 1",
          ";NODE" + num,
          "NODIRECT",
          ";UNUSED",
          "BBSDROP D:\\",
          "NOOPEN",
          "NORESET",
          ";UNUSED"};
}

void EditNode(TGameFolder& game, int n) {
  const std::string path = NodeFilePath(game, n);
  const std::string name = FileNameOf(path);
  // A node without a file starts from the template. Nothing reaches the disk unless the edit is
  // saved below.
  std::vector<std::string> lines =
      plat::FileExists(path) ? LoadLines(path) : NodeTemplate(n, game.settings.BBSName);

  std::string bbsName = GetNodeKey(lines, "BBSNAME").value;
  std::string type = GetNodeKey(lines, "BBSTYPE").value;
  // A missing BBSTYPE defaults to DOORSYS, the template's value.
  if (type.empty()) type = "DOORSYS";
  std::string drop = GetNodeKey(lines, "BBSDROP").value;
  const TNodeKey com = GetNodeKey(lines, "COMPORT");
  // A missing or non-numeric COMPORT value defaults to 1. Whether the port is set here comes only
  // from whether the line is switched on.
  int64_t port = NumberOr(com.value, 1);
  bool portHere = com.active;
  // FOSSIL has no value; only whether its line is active counts.
  bool fossil = GetNodeKey(lines, "FOSSIL").active;
  int64_t baud = NumberOr(GetNodeKey(lines, "LOCKBAUD").value, 0);

  TFields f;
  AddField(f, "BBS name", kFieldText, &bbsName, 40);
  AddField(f, "Drop file type", kFieldChoice, &type, 0, 0, 0, kDropFileTypes);
  AddField(f, "Drop file directory", kFieldText, &drop, 60, 0, 0,
           "Where the BBS writes the drop file, e.g. D:\\ or C:\\BBS\\NODE1\\");
  AddField(f, "Set the COM port here", kFieldFlag, &portHere, 0, 0, 0,
           "No = take the port from the drop file.");
  AddField(f, "COM port (0 = local)", kFieldNumber, &port, 0, 0, 8);
  AddField(f, "Use a FOSSIL driver", kFieldFlag, &fossil, 0, 0, 0,
           "No FOSSIL loaded: the UART is used directly either way.");
  AddField(f, "Locked baud rate (0 = none)", kFieldNumber, &baud, 0, 0, 115200);
  // When EditFields reports no change, the file is not written.
  if (!EditFields("Node " + std::to_string(n) + " set-up (" + name + ")", f)) return;

  SetNodeKey(lines, "BBSNAME", bbsName, true);
  // The choice value is trimmed and upper-cased so that it matches the keyword spelling GetNodeKey
  // compares.
  SetNodeKey(lines, "BBSTYPE", UpperAscii(Trim(type)), true);
  SetNodeKey(lines, "BBSDROP", drop, true);
  // The port number is always written, behind ";" when switched off, so the value survives for the
  // next edit.
  SetNodeKey(lines, "COMPORT", std::to_string(port), portHere);
  SetNodeKey(lines, "FOSSIL", std::string(), fossil);
  SetNodeKey(lines, "LOCKBAUD", std::to_string(baud), true);
  SayLn();  // ends the field list's prompt line
  const TCfgResult saved = SaveLines(lines, path);
  if (saved.ok()) {
    SayLn("  " + name + " saved.", kColSuccess);
  } else {
    SayLn("  " + name + " could not be written (" + saved.message + ") - not saved.", kColError);
  }
  Pause();
}

void NodeSetup(TGameFolder& game) {
  for (;;) {
    Title("Node Set-up (NODE<n>.DAT)");
    SetColour(kColNormal);
    // Only nodes 1 to 20 are listed; higher nodes up to kMaxNode are reached through E and a
    // number.
    for (int n = 1; n <= kListedNodes; ++n) {
      const std::string path = NodeFilePath(game, n);
      if (!plat::FileExists(path)) continue;
      const std::vector<std::string> lines = LoadLines(path);
      SayLn(Format("  Node %2d  %-10s %s", n, GetNodeKey(lines, "BBSTYPE").value.c_str(),
                   GetNodeKey(lines, "BBSDROP").value.c_str()));
    }
    SayLn();
    MenuRow("E", "Edit or add a node (drop file type, drop file directory, COM port)");
    MenuRow("Q", "Done");
    SayLn();
    std::string key = ReadChoice();
    if (IsLeaveKey(key)) return;
    int64_t n = 1;
    // The prompt defaults to node 1. A cancelled prompt returns to the list.
    if (key == "E" && AskNumber("Node number", 1, 1, kMaxNode, &n))
      EditNode(game, static_cast<int>(n));
  }
}
