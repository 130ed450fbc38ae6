/*
 * Turns parsed syntax files into a set of documents checked against a schema, collecting
 * diagnostics and unresolved values on the way. Each top-level node whose kind is registered
 * becomes a document, whose nested lines are walked with an explicit stack: accept picks the
 * schema element for a line, entry fills in its values, and missing reports what a container lacks
 * once its lines are read. A bad line is reported and reading goes on, so one run yields many
 * diagnostics. Scratch vectors, the current id and the subject text are members reused from one
 * line or document to the next. Add the files first, then call Finish or Take once, since both
 * move the results out.
 */
#include "base/text.h"
#include "doc/build.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include <fmt/format.h>

#include "base/quote.h"
#include "diag/suggest.h"
#include "base/utf8.h"
#include "diag/codes.h"
#include "doc/builder.h"

namespace quarvel::doc {

namespace code = diag::code;
using diag::Closest;
using base::Quote;
using schema::Shape;

namespace {

bool IsWord(const syntax::Value& v, std::string_view w) { return v.Kind == syntax::Kind::kIdent && v.Text == w; }

// The keys any and number stand for classes of keys and are described in words; another key is
// literal and is quoted as it must be written.
std::string KeyDescription(const schema::Element& item) {
  if (item.Key == "any") return "a word such as document";
  if (item.Key == "number") return "a number: 1, 2, 3…";
  return Quote(item.Key);
}

// These shapes get a stack frame of their own in builder::children; fields, lines and items are
// complete once entry returns.
bool IsContainer(Shape s) { return s == Shape::kBlock || s == Shape::kList || s == Shape::kPart; }

// Strips spaces but no other whitespace; a text of nothing but spaces gives "".
std::string Trim(std::string_view s) {
  std::size_t b = s.find_first_not_of(' ');
  if (b == std::string_view::npos) return "";
  std::size_t e = s.find_last_not_of(' ');
  return std::string(s.substr(b, e - b + 1));
}

}  // namespace

// The file name and code are copied into strings, so the diagnostic does not depend on the views
// passed in. The end position is left unset; endsAt or replace adds it.
void builder::report(const syntax::Pos& at, std::string_view c, std::string message, std::string fix) {
  diags_.push_back(diag::Diagnostic{std::string(at.File), at.Line, at.Col, std::string(c), std::move(message),
                                    std::move(fix)});
}

void builder::report(const syntax::Value& tok, std::string_view c, std::string message, std::string fix) {
  report(tok.Pos, c, std::move(message), std::move(fix));
  endsAt(tok);
}

// Amends the diagnostic reported last, so it must directly follow its report; with no diagnostic
// yet, back() would be undefined.
void builder::endsAt(const syntax::Value& tok) {
  diag::Diagnostic& d = diags_.back();
  d.EndLine = tok.Pos.Line;
  d.EndCol = syntax::EndCol(tok);
}

// Attaches an edit that puts exact in place of the first bytes bytes of the token, clamped to its
// raw length. Columns count characters, not bytes: a raw text of 7 bytes and 6 characters at
// column 3 ends at column 9.
void builder::replace(const syntax::Value& tok, std::string exact, std::size_t bytes) {
  endsAt(tok);
  const std::string_view raw = tok.Raw();
  const int end = tok.Pos.Col + static_cast<int>(base::CountChars(raw.substr(0, std::min(bytes, raw.size()))));
  diags_.back().Exact = std::make_shared<const diag::Edit>(
      diag::Edit{tok.Pos.Line, tok.Pos.Col, tok.Pos.Line, end, std::move(exact)});
}

const std::vector<std::string>& builder::kindNames() {
  // A separate flag marks the names as loaded, so a registry without kinds is not asked again each
  // time.
  if (!haveKindNames_) {
    kindNames_ = registry_.KindNames();
    haveKindNames_ = true;
  }
  return kindNames_;
}

const std::string& builder::knownKinds() {
  // The fixed prefix makes the text non-empty once built, so emptiness can serve as the "not built
  // yet" mark.
  if (knownKinds_.empty()) knownKinds_ = "known kinds: " + diag::JoinHint(kindNames());
  return knownKinds_;
}

const builder::hint& builder::unknownHint(const schema::Element* container, std::string_view word) {
  // The cache key is the bytes of the pointer itself followed by the word. The pointer part has a
  // fixed length, so two different pairs cannot give the same key. A null container stands for the
  // top level, where kinds are suggested.
  std::string key(reinterpret_cast<const char*>(&container), sizeof container);
  key += word;
  auto [it, fresh] = hints_.try_emplace(std::move(key));
  if (!fresh) return it->second;
  hint& h = it->second;
  if (container == nullptr) {
    h.suggestion = Closest(word, kindNames());
    h.text = h.suggestion.empty() ? knownKinds() : fmt::format("did you mean {}?", Quote(h.suggestion));
  } else {
    std::vector<std::string> names = container->ChildNames();
    h.suggestion = Closest(word, names);
    h.text = h.suggestion.empty() ? "expected one of: " + diag::JoinHint(names)
                                  : fmt::format("did you mean {}?", Quote(h.suggestion));
  }
  return h;
}

Builder::Builder(const schema::Registry& registry, const profile::Registry& profiles, Arena arena)
    : b_(std::make_unique<builder>(registry, profiles)) {
  // The set keeps the addresses of both registries, so they must outlive the Built that is handed
  // out.
  b_->set().Arena = std::move(arena);
  b_->set().Registry = &registry;
  b_->set().Profiles = &profiles;
}

Builder::~Builder() = default;

void Builder::Add(const syntax::File& file) { b_->file(file); }

Built Builder::Finish() {
  b_->set().sealParts();
  // The index must be made before Take moves the set out. Take seals the parts again, so a second
  // sealParts has to be harmless.
  b_->set().index();
  return Take();
}

// Hands over the set without indexing it. The builder's set and diagnostics are moved from, so
// nothing should be added afterwards.
Built Builder::Take() {
  b_->set().sealParts();
  return Built{std::move(b_->set()), std::move(b_->diagnostics())};
}

Built Build(const schema::Registry& registry, const profile::Registry& profiles,
            std::span<const syntax::File* const> files) {
  Builder b(registry, profiles);
  // The order of files decides the order of the documents and of their diagnostics; no pointer may
  // be null.
  for (const syntax::File* f : files) b.Add(*f);
  return b.Finish();
}

Where builder::at(const syntax::Pos& p) {
  // Compares the address and length of the name rather than its characters, so successive
  // positions in one file share a single arena record.
  if (!file_ || file_->data() != p.File.data() || file_->size() != p.File.size()) {
    // The record is a view, not a copy of the name: the characters it points at must outlive the
    // set.
    std::string_view* rec = set_.Arena.Make<std::string_view>(1);
    *rec = p.File;
    file_ = rec;
  }
  return Where(file_, p.Line, p.Col);
}

std::string_view builder::text(const syntax::Value& tok) {
  // Without escapes the token's own view is returned, so the characters behind it must stay alive
  // as long as the set.
  if (tok.Text.empty()) return {};
  // Unescaped texts live in the parse tree's arena, which goes before the set.
  return tok.Escaped ? set_.Arena.Copy(tok.Text) : tok.Text;
}

void builder::keep(Entry& e) {
  const std::size_t n = args_.size() + options_.size();
  if (n == 0) return;
  Val* p = set_.Arena.Make<Val>(n);
  // The inner copy returns the end of the arguments, which is where the options start. With two
  // arguments and one option, p[0] and p[1] are arguments, p[2] is the option, and args_.size()
  // marks the split.
  std::copy(options_.begin(), options_.end(), std::copy(args_.begin(), args_.end(), p));
  e.SetArgsAndOptions(Span<const Val>(p, n), args_.size(), set_.Arena);
}

void builder::file(const syntax::File& f) {
  for (const syntax::Node* n : f.Nodes) {
    std::string_view key = n->Key.Text;
    // These top-level keys are no documents; passing over them keeps them from being reported as
    // unknown kinds.
    if (key == "module" || key == "profile" || key == "closures") continue;
    if (const schema::Element* kind = registry_.Kind(key)) {
      document(*n, kind);
      continue;
    }
    const hint& h = unknownHint(nullptr, key);
    report(n->Key, code::kUnknownKind, fmt::format("no loaded module defines the kind {}", Quote(key)), h.text);
    // Without a suggestion the word is merely marked to its end; with one, an edit that swaps in
    // the suggested kind is attached as well.
    if (h.suggestion.empty()) {
      endsAt(n->Key);
    } else {
      replace(n->Key, h.suggestion);
    }
  }
}

void builder::document(const syntax::Node& node, const schema::Element* kind) {
  Document d;
  d.Kind = kind;
  d.File = node.Pos.File;
  d.Pos = at(node.Pos);
  // A wrong id is reported but the document is still built: the first argument serves as the id
  // whatever its kind, and with no argument the id stays empty.
  if (node.Args.size() != 1 || node.Args[0].Kind != syntax::Kind::kString) {
    report(node.Key, code::kArgs, fmt::format("{} needs exactly one quoted id", kind->Name),
           fmt::format("write: {} \"my-id\"", kind->Name));
  }
  if (!node.Args.empty()) d.ID = text(node.Args[0]);
  d.Root.El = kind;
  d.Root.Pos = Spot{node.Pos.Line, node.Pos.Col};
  // Both members must be set before children runs: currentID_ goes into pending values, and
  // subject_, the kind's name and the id, names the root in messages.
  currentID_ = d.ID;
  subject_.assign(kind->Name);
  subject_ += ' ';
  subject_ += d.ID;
  children(d.Root, node);
  // Must come before the move of d below. The two pushes go together, so basisIDs[i] belongs to
  // Docs[i].
  set_.basisIDs.push_back(BasisID(d));
  set_.Docs.push_back(std::move(d));
}

// The lines under a document's root, and under every block, list and part
// below it, read with an explicit stack of open containers: parts nest as deep
// as the module declares them, and the input sets that depth. Diagnostics and
// pending values come out in the same order as a depth-first walk: a
// container's own head first, then its lines, then what is missing from it,
// then its unresolved values.
void builder::children(Entry& root, const syntax::Node& node) {
  std::vector<container>& stack = stack_;
  stack.clear();
  // The array has room for each line, an upper bound: dropped lines take no slot, and count tells
  // how many entries are in use.
  stack.emplace_back(&root, set_.Arena.Make<Entry>(node.Children.size()), &node, subject_);
  stack.back().havePath = true;  // a root's path is ""
  stack.back().part = Set::kOnRoot;
  for (;;) {
    container& f = stack.back();
    if (f.next < f.node->Children.size()) {
      // next moves on before the line is checked, so a line that accept drops is not read again.
      const syntax::Node& line = *f.node->Children[f.next++];
      const schema::Element* child = accept(f, line);
      if (child == nullptr) continue;
      Entry& e = f.kids[f.count++];
      entry(e, child, line);
      // The parts a reference can reach: labelled, under the root or under
      // a part recorded so.
      std::size_t part = kUnreached;
      // A part without a label, and a part whose container is itself unreached, stays kUnreached.
      // A block or list passes kUnreached on too, so a labelled part inside one is not recorded.
      if (child->Shape == Shape::kPart && !e.Key().empty() && f.part != kUnreached) {
        part = set_.pendingParts.size();
        // The document is pushed to Docs after this walk, so Docs.size() is the index it will get.
        // The entry lies in the arena, so its address survives the move of the document.
        set_.pendingParts.push_back({&e, set_.Docs.size(), f.part});
      }
      if (IsContainer(child->Shape)) {
        // f is not used after this
        stack.emplace_back(&e, set_.Arena.Make<Entry>(line.Children.size()), &line, child->Name);
        stack.back().part = part;
      } else if (HasUnresolved(e)) {
        // The path is worked out just for entries that hold an unresolved value; the top of the
        // stack is still the entry's container here.
        unresolved(e, pathOf(stack.size() - 1));
      }
      continue;
    }
    missing(f);
    // Blocks, lists and parts hold no values of their own: nothing of theirs
    // is pending.
    f.entry->SetChildren(Span<const Entry>(f.kids, f.count));
    if (stack.size() == 1) return;
    stack.pop_back();
  }
}

const std::string& builder::pathOf(std::size_t k) {
  container& c = stack_[k];
  // Builds the path on first request, climbing to the nearest ancestor that has one, and keeps it
  // for later entries of the same container. The root is marked as having its path, which ends the
  // recursion before k - 1 could go below 0.
  if (!c.havePath) {
    c.path = ChildPath(pathOf(k - 1), *c.entry);
    c.havePath = true;
  }
  return c.path;
}

// The element that one line under the container stands for, or null after
// reporting why the line is dropped.
const schema::Element* builder::accept(container& f, const syntax::Node& line) {
  const schema::Element* el = f.entry->El;
  // List items are matched against the single Item element and are not entered in seen, so
  // repeated items pass here.
  if (el->Shape == Shape::kList) {
    const schema::Element* item = el->Item;
    if (!item || !item->MatchKey(line.Key)) {
      report(line.Key, code::kUnknownKey,
             fmt::format("items in {} start with {}, found {}", el->Name,
                         item ? KeyDescription(*item) : std::string("nothing"), Quote(line.Key.Text)));
      return nullptr;
    }
    return item;
  }
  // Lines mostly come in the order their elements are declared: the child
  // after the one found last is compared first, and only a miss is hashed.
  const std::vector<const schema::Element*>& kids = el->Children;
  const std::string_view key = line.Key.Text;
  const schema::Element* child = nullptr;
  if (f.hint < kids.size() && kids[f.hint]->Name == key) {
    child = kids[f.hint];
    ++f.hint;
  } else if ((child = el->Child(key))) {
    // Puts the hint just after the child found. With children a, b, c and lines a, c: a is hit
    // directly and sets hint to 1, b does not match c, the lookup finds index 2, and hint becomes
    // 3.
    f.hint = static_cast<std::size_t>(std::find(kids.begin(), kids.end(), child) - kids.begin()) + 1;
  }
  if (!child) {
    const hint& h = unknownHint(el, line.Key.Text);
    report(line.Key, code::kUnknownKey, fmt::format("unknown keyword {} in {}", Quote(line.Key.Text), f.subject),
           h.text);
    // A suggested field that this container already holds would only be
    // set twice.
    const schema::Element* named = h.suggestion.empty() ? nullptr : el->Child(h.suggestion);
    std::size_t from = 0;
    // The edit is offered if the suggested child may repeat or is not held yet. A misspelt second
    // title still gets the hint text, but no edit that would create a duplicate.
    if (named && (named->Many || named->Shape == Shape::kPart || !f.seen.contains(named, from))) {
      replace(line.Key, h.suggestion);
    } else {
      endsAt(line.Key);
    }
    return nullptr;
  }
  if (!child->Many && child->Shape != Shape::kPart) {
    // A positive result is the line where the child was first set: the first one stays and this
    // one is dropped.
    if (int first = f.seen.firstOrAdd(child, line.Pos.Line); first > 0) {
      report(line.Key, code::kDupField, fmt::format("{} is already set on line {}", child->Name, first),
             "keep only one");
      return nullptr;
    }
    return child;
  }
  // Repeats are allowed here, so the result is ignored; the child is noted so that missing finds
  // it.
  f.seen.firstOrAdd(child, line.Pos.Line);
  return child;
}

// What a container lacks once all its lines are read: items for a list,
// required and recommended lines for the others.
void builder::missing(const container& f) {
  const schema::Element* el = f.entry->El;
  if (el->Shape == Shape::kList) {
    // Looks at the lines as written, not the accepted ones: a list whose items were all refused
    // has those reports and is not called empty too.
    if (f.node->Children.empty()) report(f.node->Key, code::kEmpty, fmt::format("{} lists no items", el->Name));
    return;
  }
  std::size_t hint = 0;  // lines mostly come in the order of their elements
  for (const schema::Element* child : el->Children) {
    // A child counts as seen once accept lets its line through, even if its value is then refused,
    // so one bad line is not also reported as missing. Absent parts are not reported.
    if (child->Shape == Shape::kPart || f.seen.contains(child, hint)) continue;
    if (child->Required) {
      report(f.node->Key, code::kMissingField, fmt::format("{} has no {}", f.subject, child->Name),
             fmt::format("add the {} line (or: {} unresolved)", child->Name, child->Name));
    } else if (child->Recommended) {
      report(f.node->Key, code::kMissingRecommended, fmt::format("{} has no {}", f.subject, child->Name),
             fmt::format("add the {} line", child->Name));
    }
  }
}

// One entry without its nested lines: a field, line or item complete but for
// its unresolved values; a block, list or part with its head only (its lines
// are read by children).
void builder::entry(Entry& e, const schema::Element* el, const syntax::Node& node) {
  e.El = el;
  e.Pos = Spot{node.Pos.Line, node.Pos.Col};
  switch (el->Shape) {
    case Shape::kField:
      refuseNested(node);
      fieldValues(e, node);
      break;
    case Shape::kLine:
      refuseNested(node);
      argsAndOptions(e, node);
      break;
    case Shape::kItem:
      // The key must be set before argsAndOptions, which uses it to name the item in messages.
      e.SetKey(text(node.Key));
      refuseNested(node);
      argsAndOptions(e, node);
      break;
    case Shape::kBlock:
    case Shape::kList:
      if (!node.Args.empty())
        report(node.Args[0], code::kArgs,
               fmt::format("{} takes no values; write its items on indented lines below it", el->Name));
      break;
    case Shape::kPart:
      // A label is one number or one word. Otherwise the key stays empty, and children then leaves
      // the part out of those a reference can reach, though its lines are still read.
      if (node.Args.size() == 1 &&
          (node.Args[0].Kind == syntax::Kind::kNumber || node.Args[0].Kind == syntax::Kind::kIdent)) {
        e.SetKey(text(node.Args[0]));
      } else {
        report(node.Key, code::kArgs, fmt::format("{} needs one label, such as a number", el->Name),
               fmt::format("write: {} 12", el->Name));
      }
      break;
    case Shape::kKind:
      break;  // kinds are never children
  }
}

void builder::refuseNested(const syntax::Node& node) {
  if (node.Children.empty()) return;
  // One report, at the first nested line, covers them all: the entry is no container, so none of
  // its nested lines is read.
  report(node.Children[0]->Key, code::kNesting, fmt::format("{} takes no nested lines", node.Key.Text),
         "move this line out one level");
}

void builder::fieldValues(Entry& e, const syntax::Node& node) {
  std::span<const syntax::Value> t = node.Args;
  std::string_view key = node.Key.Text;
  const schema::Arg* decl = e.El->Value;
  if (t.empty() || !decl) {
    e.SetField({}, {}, set_.Arena);  // no values
    if (t.empty()) report(node.Key, code::kArgs, fmt::format("{} needs a value", key));
    return;
  }
  std::size_t at = 0;
  values_.clear();
  auto keep = [&](std::string_view note) {
    // The span points into values_, which the next field clears, so SetField has to take its own
    // copy in the arena.
    e.SetField(Span<const Val>(values_.data(), values_.size()), note, set_.Arena);
  };
  // The bare word note ends the values even where many are allowed; in quotes it is a string and
  // can still be a value.
  while (at < t.size() && !IsWord(t[at], "note")) {
    Read r = value(*decl, t, at, nullptr);
    // Values read before the failing one are kept, but the note is given up.
    if (!r.ok) return keep({});
    values_.push_back(r.val);
    at = r.next;
    if (!decl->Many) break;
  }
  std::string_view note;
  // For a value, note and a string, at goes from 0 to 1 and then to 3, the end. If no string
  // follows, note is not consumed and is reported below as unexpected.
  if (at + 1 < t.size() && IsWord(t[at], "note") && t[at + 1].Kind == syntax::Kind::kString) {
    note = text(t[at + 1]);
    at += 2;
  }
  keep(note);
  if (at < t.size()) {
    report(t[at], code::kArgs, fmt::format("unexpected {} after {}", Quote(t[at].Text), key),
           decl->Many ? "" : fmt::format("{} takes one value", key));
  }
}

namespace {
// Stores val as decls[index]'s in vals, kept sorted by name; a value already
// there is replaced.
void Put(std::vector<Val>& vals, const std::vector<const schema::Arg*>& decls, std::size_t index, Val val) {
  // Must be set before the value is stored: later searches get each value's name through its Decl.
  // With declarations b, a, the value of a has index 1 but is placed before that of b.
  val.SetDecl(index);
  const std::string& name = decls[index]->Name;
  auto it = std::lower_bound(vals.begin(), vals.end(), name,
                             [&](const Val& v, std::string_view n) { return std::string_view(decls[v.Decl()]->Name) < n; });
  if (it != vals.end() && it->Decl() == index) {
    *it = val;
    return;
  }
  vals.insert(it, val);
}

// The index of el's option named name, or -1: a line declares a handful of
// options, which are compared directly rather than hashed.
std::ptrdiff_t OptionOf(const schema::Element* el, std::string_view name) {
  // With more than 8 options the name is looked up through the element, and the pointer found is
  // then turned into its index.
  if (el->Options.size() > 8) {
    const schema::Arg* o = el->Option(name);
    return o ? std::find(el->Options.begin(), el->Options.end(), o) - el->Options.begin() : -1;
  }
  for (std::size_t i = 0; i < el->Options.size(); ++i)
    if (el->Options[i]->Name == name) return static_cast<std::ptrdiff_t>(i);
  return -1;
}

bool Has(const std::vector<Val>& vals, std::size_t index) {
  for (const Val& v : vals)
    if (v.Decl() == index) return true;
  return false;
}
}  // namespace

void builder::argsAndOptions(Entry& e, const syntax::Node& node) {
  args_.clear();
  options_.clear();
  readArgsAndOptions(e, node);
  // Stores what was read even if reading stopped early, and must run before the check below, which
  // looks at e's own options.
  keep(e);
  const schema::Element* el = e.El;
  std::string subject;  // made for the first report only
  bool have_subject = false;
  // After an early stop the remaining options were never read, so reporting them as missing could
  // be wrong.
  if (!complete_) return;
  for (const schema::Arg* o : el->Options) {
    if (!o->Recommended || e.Options().contains(o->Name)) continue;
    if (!have_subject) {
      // The subject is the key and the id: key step with id mix gives "step mix". With an empty
      // key the result " mix" is trimmed to "mix".
      subject = e.Key();
      if (auto it = e.Args().find("id"); it != e.Args().end()) {
        subject += " ";
        subject += it->Text();
      }
      subject = Trim(subject);
      have_subject = true;
    }
    report(node.Key, code::kMissingRecommendedInfo, fmt::format("{} has no {}", subject, o->Name),
           fmt::format("add {} …", o->Name));
  }
}

void builder::readArgsAndOptions(const Entry& e, const syntax::Node& node) {
  // Each early return below leaves this false; it turns true when the whole line has been read. A
  // missing required argument is reported but does not stop the reading.
  complete_ = false;
  std::span<const syntax::Value> t = node.Args;
  std::string_view key = node.Key.Text;
  const schema::Element* el = e.El;
  auto is_option = [&](const syntax::Value& v) {
    return v.Kind == syntax::Kind::kIdent && OptionOf(el, v.Text) >= 0;
  };
  std::size_t at = 0;
  for (std::size_t i = 0; i < el->Args.size(); ++i) {
    const schema::Arg* a = el->Args[i];
    // An option's name ends the positional arguments: for "5 max 9" with arguments a and b and an
    // option max, a takes 5, b is skipped, and max is left to the loop below.
    if (at < t.size() && !is_option(t[at])) {
      Read r = value(*a, t, at, el);
      if (!r.ok) return;
      Put(args_, el->Args, i, r.val);
      at = r.next;
    } else if (a->Required) {
      report(node.Key, code::kArgs, fmt::format("{} needs {} ({})", key, a->Name, a->Type));
    }
  }
  while (at < t.size()) {
    const syntax::Value& w = t[at];
    const std::ptrdiff_t index = w.Kind == syntax::Kind::kIdent ? OptionOf(el, w.Text) : -1;
    if (index < 0) {
      std::vector<std::string> names;
      for (const schema::Arg* o : el->Options) names.push_back(o->Name);
      report(w, code::kArgs, fmt::format("unexpected {} in {}", Quote(w.Text), key),
             names.empty() ? "no options here" : "allowed here: " + diag::JoinHint(names));
      return;
    }
    const schema::Arg* opt = el->Options[static_cast<std::size_t>(index)];
    // The value given first stays; reading stops at the repeated name.
    if (Has(options_, static_cast<std::size_t>(index))) {
      report(w, code::kArgs, fmt::format("{} is given twice", opt->Name));
      return;
    }
    if (at + 1 >= t.size()) {
      report(w, code::kArgs, fmt::format("{} needs a value", opt->Name));
      return;
    }
    // The value starts after the option's name, and r.next is where the next option name is
    // expected.
    Read r = value(*opt, t, at + 1, el);
    if (!r.ok) return;
    Put(options_, el->Options, static_cast<std::size_t>(index), r.val);
    at = r.next;
  }
  complete_ = true;
}

bool builder::HasUnresolved(const Entry& e) {
  auto any = [](const auto& vals) {
    for (const Val& v : vals)
      if (v.Unresolved) return true;
    return false;
  };
  return any(e.Values()) || any(e.Args()) || any(e.Options());
}

void builder::unresolved(const Entry& e, const std::string& parent_path) {
  std::string note;  // looked up for the first unresolved value only
  std::string own;   // the entry's path, likewise
  bool have_note = false;
  auto pend = [&](const Val& v, std::string path) {
    if (!have_note) {
      note = e.Note();
      if (note.empty())
        if (auto it = e.Options().find("note"); it != e.Options().end()) note = it->Text();
      have_note = true;
    }
    std::string message = path + " is unresolved";
    if (!note.empty()) message += ": " + note;
    // Entries store line and column alone, so the file comes from file_, which document set
    // through at before its lines were read.
    const syntax::Pos pos{*file_, v.Pos.Line, v.Pos.Col};
    report(pos, code::kUnresolved, std::move(message), "replace unresolved with a verified value");
    diags_.back().EndLine = pos.Line;  // the word unresolved
    diags_.back().EndCol = pos.Col + static_cast<int>(std::string_view("unresolved").size());
    // path is moved here, so the message, which needs it, has to be built before.
    set_.Pending.push_back(Pending{currentID_, std::move(path), e.El, note, pos});
  };
  own = ChildPath(parent_path, e);
  for (const Val& v : e.Values())
    if (v.Unresolved) pend(v, own);
  // Goes by the schema's declared order, not the stored order by name, so the reports follow the
  // declarations. An argument's path is the entry's path, a dot and the argument's name.
  for (const schema::Arg* a : e.El->Args)
    if (auto it = e.Args().find(a->Name); it != e.Args().end() && it->Unresolved) pend(*it, own + "." + a->Name);
  for (const schema::Arg* a : e.El->Options)
    if (auto it = e.Options().find(a->Name); it != e.Options().end() && it->Unresolved)
      pend(*it, own + "." + a->Name);
}

}  // namespace quarvel::doc
