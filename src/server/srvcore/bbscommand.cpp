// bbs [add <tag> <name> | newkey <tag> | disable <tag> | enable <tag> | remove <tag>]
// Keys appear only in the answer of add and newkey; the log gets the change
// without the key.
#include "server/srvcore/bbscommand.h"

#include "common/text.h"
#include "server/srvbbs/bbses.h"
#include "server/srvcore/commands.h"
#include "server/srvutil/log.h"
#include "server/srvutil/settings.h"

namespace {

// Splits at the first space: the text before it and the trimmed rest.
void SplitWord(const std::string& s, std::string* first, std::string* rest) {
  size_t sp = s.find(' ');
  *first = Trim(s.substr(0, sp));
  *rest = sp == std::string::npos ? std::string() : Trim(s.substr(sp + 1));
}

void ListBBSes(std::vector<std::string>& out) {
  std::vector<std::string> lines = BBSListing();
  if (lines.empty()) {
    out.push_back("No BBSes have keys yet.");
  } else {
    out.push_back("  Tag      Name         Signed up  From            Last call        Calls");
    out.insert(out.end(), lines.begin(), lines.end());
    out.push_back(Format("%d BBSes", static_cast<int>(lines.size())));
  }
  if (!CurrentCfg()->BBSSignup) out.push_back("Sign-ups are off (BBSSignup=0).");
}

// A change the registry holds in memory but could not write to bbses.dat:
// the sysop is told, as the log is.
void NoteUnsaved(const TResult& done, std::vector<std::string>& out) {
  if (done.code == EFailure::kWrite)
    out.push_back(done.Sentence() + " The change holds until the server stops.");
}

void AddOne(const std::string& tag, const std::string& name, std::vector<std::string>& out) {
  const std::string usage = "bbs add <tag> <BBS name>: ";
  std::string key;
  const TResult added = AddBBS(tag, name, "", &key);
  if (!added.ok() && added.code != EFailure::kWrite) {
    out.push_back(usage + added.message);
    return;
  }
  Log(ChangeLogPrefix() + Format("bbs add %s \"%s\"", tag.c_str(), name.c_str()));
  out.push_back(tag + " added.  Its key is " + key + " (shown only now).");
  NoteUnsaved(added, out);
}

std::string NotFound(const std::string& tag) {
  return "No BBS with the tag \"" + tag + "\" (type bbs for the list).";
}

// newkey, disable, enable and remove: one registered BBS, one change.
void ChangeOne(const std::string& sub, const std::string& tag, std::vector<std::string>& out) {
  TBBS bbs;
  if (!GetBBS(tag, &bbs)) {
    out.push_back(NotFound(tag));
    return;
  }
  const std::string& stored = bbs.Tag;
  std::string answer;
  TResult done;
  if (sub == "newkey") {
    std::string key;
    done = NewBBSKey(stored, &key);
    if (done.code == EFailure::kSystem) {
      out.push_back("bbs newkey " + stored + ": " + done.message);
      return;
    }
    answer = stored + "'s new key is " + key + " (shown only now).  The old key no longer works.";
  } else if (sub == "disable") {
    done = SetBBSDisabled(stored, true);
    answer = stored + "'s players can't log in now (bbs enable " + stored + " undoes it).";
  } else if (sub == "enable") {
    done = SetBBSDisabled(stored, false);
    answer = stored + "'s players can log in again.";
  } else {
    done = RemoveBBS(stored);
    answer = stored + " removed.  Its players' accounts (name@" + stored + ") are kept.";
  }
  // Another console may have removed it since it was looked up.
  if (done.code == EFailure::kNotFound) {
    out.push_back(NotFound(tag));
    return;
  }
  Log(ChangeLogPrefix() + "bbs " + sub + " " + stored);
  out.push_back(answer);
  NoteUnsaved(done, out);
}

}  // namespace

void BBSCommand(const std::string& args, std::vector<std::string>& out) {
  std::string sub, rest, tag, name;
  SplitWord(args, &sub, &rest);
  sub = LowerAscii(sub);
  SplitWord(rest, &tag, &name);
  tag = UpperAscii(tag);
  if (sub.empty()) {
    ListBBSes(out);
  } else if (sub == "add") {
    AddOne(tag, name, out);
  } else if (sub == "newkey" || sub == "disable" || sub == "enable" || sub == "remove") {
    ChangeOne(sub, tag, out);
  } else {
    out.push_back(
        "bbs [add <tag> <name> | newkey <tag> | disable <tag> | enable <tag> | remove <tag>]");
  }
}
