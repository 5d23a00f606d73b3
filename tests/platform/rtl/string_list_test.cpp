/*
 * Pins down the string list's behaviour with Google Test: sorting and duplicates, searching,
 * delimited and line-based text, name=value entries, change events and ownership of attached
 * objects. Most tests fill a list, act on it and compare a full copy of its items, so an
 * unexpected change anywhere in the list is noticed. Two small helpers make side effects
 * countable: objects that add to a counter when destroyed, and handlers that count change events.
 * Many checks depend on the state left by the lines before them, so indexes and totals must be
 * retraced when a step is added.
 */
#include "platform/rtl/string_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <vector>

#include "platform/rtl/exceptions.h"
#include "platform/rtl/text.h"

namespace qv {
namespace {

std::vector<std::string> Items(const TStrings& list) {
  std::vector<std::string> out;
  for (int i = 0; i < list.Count(); ++i) out.push_back(list.Strings(i));
  return out;
}

// Goes through Add item by item, so a sorted list places the items by its own order and duplicates
// rule.
void Fill(TStrings& list, const std::vector<std::string>& items) {
  list.Clear();
  for (const auto& s : items) list.Add(s);
}

// An object that reports its destruction.
struct Tracked : TObject {
  explicit Tracked(int& deaths) : deaths_(deaths) {}
  ~Tracked() override { ++deaths_; }
  // Refers to the test's own counter, which must be declared before the list or object that holds
  // this, so that it is still alive when the last destructor runs.
  int& deaths_;
};

struct Counter {
  int changing = 0;
  int change = 0;
  // The handlers capture this, so the counter must stay where it is and outlive any event the list
  // raises, or be detached first.
  void Attach(TStringList& list) {
    list.OnChanging = [this](TObject*) { ++changing; };
    list.OnChange = [this](TObject*) { ++change; };
  }
};

TEST(StringList, SortedAddFollowsTheDuplicatesRule) {
  struct Case {
    TDuplicates duplicates;
    bool case_sensitive;
    std::vector<int> indexes;  // what each Add of b, a, B, c, a returns; -1: refused
    std::vector<std::string> result;
  };
  // With case ignored, the list is a, b when B arrives. dupIgnore returns 1, the place of the
  // existing b; dupAccept inserts B at 1, ahead of b; dupError throws. With case respected, B is a
  // new text and sorts before a, so it lands at 0 and the later a is found at 1.
  const Case cases[] = {
      {dupIgnore, false, {0, 0, 1, 2, 0}, {"a", "b", "c"}},
      {dupAccept, false, {0, 0, 1, 3, 0}, {"a", "a", "B", "b", "c"}},
      {dupError, false, {0, 0, -1, 2, -1}, {"a", "b", "c"}},
      {dupIgnore, true, {0, 0, 0, 3, 1}, {"B", "a", "b", "c"}},
      {dupError, true, {0, 0, 0, 3, -1}, {"B", "a", "b", "c"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "duplicates " << c.duplicates << " case-sensitive " << c.case_sensitive);
    TStringList list;
    list.SetSorted(true);
    list.SetDuplicates(c.duplicates);
    list.SetCaseSensitive(c.case_sensitive);
    const char* adds[] = {"b", "a", "B", "c", "a"};
    for (int i = 0; i < 5; ++i) {
      if (c.indexes[i] >= 0) {
        EXPECT_EQ(list.Add(adds[i]), c.indexes[i]) << adds[i];
        continue;
      }
      // The counter is attached just for the add that must fail, so that a refused duplicate can
      // be shown to raise no events and change no item.
      Counter counter;
      counter.Attach(list);
      const auto before = Items(list);
      try {
        list.Add(adds[i]);
        ADD_FAILURE() << "duplicate " << adds[i] << " accepted";
      } catch (const EStringListError& e) {
        EXPECT_STREQ(e.what(), "String list does not allow duplicates");
      }
      EXPECT_EQ(Items(list), before);
      EXPECT_EQ(counter.changing + counter.change, 0);
      // The counter dies at the end of this iteration while the list lives on, so its handlers
      // must be removed before the next Add.
      list.OnChange = nullptr;
      list.OnChanging = nullptr;
    }
    EXPECT_EQ(Items(list), c.result);
  }
}

TEST(StringList, FindAndIndexOfSearchSortedLists) {
  TStringList list;
  list.SetDuplicates(dupAccept);
  Fill(list, {"pear", "Apple", "fig", "apple", "kiwi", "FIG"});
  EXPECT_EQ(list.IndexOf("KIWI"), 4);  // unsorted: first match in order
  // Ignoring case, the order becomes two apples, two figs, kiwi, pear. That gives fig at 2, and
  // grape would go at 4, between the figs and kiwi. For zucchini the insertion point is 6, the
  // same as Count.
  list.SetSorted(true);
  ASSERT_EQ(list.Count(), 6);
  int index = -1;
  EXPECT_TRUE(list.Find("APPLE", index));
  EXPECT_EQ(index, 0);  // the first of the equal entries
  EXPECT_TRUE(list.Find("fig", index));
  EXPECT_EQ(index, 2);
  EXPECT_FALSE(list.Find("grape", index));
  EXPECT_EQ(index, 4);  // where it would go
  EXPECT_FALSE(list.Find("zucchini", index));
  EXPECT_EQ(index, 6);
  EXPECT_EQ(list.IndexOf("Kiwi"), 4);
  EXPECT_EQ(list.IndexOf("grape"), -1);
  // Changing the case rule on a sorted list has to sort it again, because capitals now come before
  // small letters; a binary search on the old order could miss entries.
  list.SetCaseSensitive(true);
  EXPECT_EQ(Items(list), (std::vector<std::string>{"Apple", "FIG", "apple", "fig", "kiwi", "pear"}));
  EXPECT_EQ(list.IndexOf("Kiwi"), -1);
  EXPECT_EQ(list.IndexOf("kiwi"), 4);

  TStringList same;
  same.SetSorted(true);
  same.SetDuplicates(dupAccept);
  // Seven entries that are equal when case is ignored: a search that stopped at its first hit
  // would land somewhere in the middle, but Find must go back to 0. Adding another K also returns
  // 0, ahead of its equals.
  for (const char* s : {"k", "K", "k", "K", "k", "K", "k"}) same.Add(s);
  EXPECT_TRUE(same.Find("K", index));
  EXPECT_EQ(index, 0);
  EXPECT_EQ(same.Add("new"), 7);
  EXPECT_EQ(same.Add("x"), 8);
  EXPECT_EQ(same.Add("K"), 0);
}

TEST(StringList, CommaTextQuotesWhatNeedsItAndRoundTrips) {
  // Blanks, control characters, commas and quotes force quoting, and inner quotes are doubled. An
  // empty item needs no quotes next to a comma, but a list holding a single empty item is written
  // as a quoted empty text, because plain empty text reads back as no items at all.
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{}, ""},
      {{""}, "\"\""},
      {{"a", "b"}, "a,b"},
      {{"a b", "c"}, "\"a b\",c"},
      {{"say \"hi\""}, "\"say \"\"hi\"\"\""},
      {{"x,y", "z"}, "\"x,y\",z"},
      {{"", "a"}, ",a"},
      {{"a", ""}, "a,"},
      {{"a", "", "b"}, "a,,b"},
      {{" lead", "trail "}, "\" lead\",\"trail \""},
      {{"tab\there", "line\r\nbreak"}, "\"tab\there\",\"line\r\nbreak\""},
      {{"x=1", "caf\xC3\xA9"}, "x=1,caf\xC3\xA9"},
  };
  for (const auto& [items, text] : cases) {
    TStringList list;
    for (const auto& s : items) list.Add(s);
    EXPECT_EQ(list.CommaText(), text);
    TStringList back;
    back.SetCommaText(text);
    EXPECT_EQ(Items(back), items) << text;
  }
}

TEST(StringList, CommaTextParsesLooseInput) {
  // Blanks around items are dropped unless quoted, a missing closing quote takes the rest of the
  // text, and a doubled quote inside quotes stands for one. A comma alone therefore gives two
  // empty items, while blanks alone give none.
  const std::pair<std::string, std::vector<std::string>> cases[] = {
      {"", {}},
      {"   ", {}},
      {"a b", {"a", "b"}},  // blanks separate unquoted items
      {"  a ,  b  ", {"a", "b"}},
      {"a, ,b", {"a", "", "b"}},
      {",", {"", ""}},
      {"a,  ", {"a"}},  // a trailing delimiter adds an empty item only at the very end
      {"\"a, b\" , c", {"a, b", "c"}},
      {"\"ab\"cd", {"ab", "cd"}},  // text after a closing quote starts the next item
      {"\"open ended", {"open ended"}},
      {"\"\"\"\"", {"\""}},
      {"a\"b", {"a\"b"}},  // a quote inside an unquoted item is kept
  };
  for (const auto& [text, items] : cases) {
    TStringList list;
    list.SetCommaText(text);
    EXPECT_EQ(Items(list), items) << "[" << text << "]";
  }
}

TEST(StringList, DelimitedTextUsesTheListsDelimiterQuoteAndStrictness) {
  TStringList list;
  list.SetDelimiter(';');
  list.SetQuoteChar('\'');
  // A blank still separates items when the list is not strict, so "a b" becomes two. On the way
  // out x,y stays bare, as the comma means nothing with this delimiter.
  list.SetDelimitedText("a b;'c;d';x,y");
  EXPECT_EQ(Items(list), (std::vector<std::string>{"a", "b", "c;d", "x,y"}));
  EXPECT_EQ(list.DelimitedText(), "a;b;'c;d';x,y");
  EXPECT_EQ(list.CommaText(), "a,b,c;d,\"x,y\"");  // CommaText keeps its own rules

  list.SetStrictDelimiter(true);
  // In strict mode only the delimiter separates, so blanks are kept and need no quotes when
  // written. The three semicolons outside quotes give four items, the last two empty.
  list.SetDelimitedText(" a b ;'it''s';;");
  EXPECT_EQ(Items(list), (std::vector<std::string>{" a b ", "it's", "", ""}));
  EXPECT_EQ(list.DelimitedText(), " a b ;'it''s';;");
  list.SetCommaText("a b,c");  // CommaText is never strict
  EXPECT_EQ(Items(list), (std::vector<std::string>{"a", "b", "c"}));

  TStringList copy;
  // Assign brings over the delimiter, quote and strictness along with the items. It also shows
  // that SetCommaText put these settings back after using its own.
  copy.Assign(list);
  EXPECT_EQ(copy.Delimiter(), ';');
  EXPECT_EQ(copy.QuoteChar(), '\'');
  EXPECT_TRUE(copy.StrictDelimiter());
}

TEST(StringList, NamesAndValuesSplitAtTheFirstEquals) {
  TStringList list;
  Fill(list, {"Server=db1", "Conn=Driver=x;Port=1", "plain", "=anonymous", "Empty="});
  EXPECT_EQ(list.Values("conn"), "Driver=x;Port=1");
  EXPECT_EQ(list.Names(1), "Conn");
  EXPECT_EQ(list.ValueFromIndex(1), "Driver=x;Port=1");
  EXPECT_EQ(list.Names(2), "");
  EXPECT_EQ(list.ValueFromIndex(2), "");  // no "=": no value (not the text minus one character)
  // Both "plain" and "=anonymous" report an empty name, yet the lookup skips "plain" because it
  // has no equals sign at all.
  EXPECT_EQ(list.Values(""), "anonymous");
  EXPECT_EQ(list.IndexOfName("EMPTY"), 4);
  // An empty value and a missing name both read as empty text; only IndexOfName tells them apart,
  // with 4 against -1.
  EXPECT_EQ(list.Values("Empty"), "");
  EXPECT_EQ(list.IndexOfName("plain"), -1);
  EXPECT_EQ(list.Values("missing"), "");

  // The entry is rewritten with the caller's spelling of the name, and an equals sign in the value
  // is harmless because reading splits at the first one.
  list.SetValues("SERVER", "db2=a");
  EXPECT_EQ(list.Strings(0), "SERVER=db2=a");
  list.SetValues("New", "1");
  EXPECT_EQ(list.Strings(5), "New=1");
  // Setting an empty value removes the entry, taking the count from 6 to 5. For a name that is not
  // there it does nothing, so the count stays 5.
  list.SetValues("conn", "");
  EXPECT_EQ(list.IndexOfName("Conn"), -1);
  list.SetValues("nothing", "");
  EXPECT_EQ(list.Count(), 5);
}

TEST(StringList, ValuesOnASortedListKeepOrderAndObjects) {
  int deaths = 0;
  TStringList list(true);
  list.SetSorted(true);
  list.SetDuplicates(dupError);
  list.AddObject("b=2", new Tracked(deaths));
  list.Add("m=5");
  // A sorted list refuses SetStrings, so a changed value has to find its place by another route,
  // and the attached object must travel with it without being freed.
  list.SetValues("b", "9");
  // A new name goes to its sorted place, here index 0, which moves the entry with the object to 1.
  list.SetValues("a", "1");
  EXPECT_EQ(Items(list), (std::vector<std::string>{"a=1", "b=9", "m=5"}));
  ASSERT_NE(list.Objects(1), nullptr);
  list.SetValues("b", "zz");
  list.SetValues("m", "");
  list.SetValues("a", "x");
  EXPECT_EQ(Items(list), (std::vector<std::string>{"a=x", "b=zz"}));
  EXPECT_NE(list.ObjectAs<Tracked>(1), nullptr);
  EXPECT_EQ(deaths, 0);
}

TEST(StringList, TextSplitsAtEveryLineBreakKind) {
  // CR LF counts as one break, while LF CR counts as two and so leaves an empty line between. A
  // break at the end closes the last line without starting another: "a" plus CR LF is one line,
  // and CR LF alone is one empty line. Zero bytes are kept as text.
  const std::pair<std::string, std::vector<std::string>> cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\r\nb", {"a", "b"}},
      {"a\nb", {"a", "b"}},
      {"a\rb", {"a", "b"}},
      {"a\r\n", {"a"}},
      {"a\n\nb", {"a", "", "b"}},
      {"a\r\r\nb", {"a", "", "b"}},
      {"a\n\rb", {"a", "", "b"}},
      {"\r\n", {""}},
      {std::string("x\0y\nz", 5), {std::string("x\0y", 3), "z"}},
  };
  for (const auto& [text, lines] : cases) {
    TStringList list;
    list.SetText(text);
    EXPECT_EQ(Items(list), lines) << testing::PrintToString(text);
  }
  TStringList list;
  EXPECT_EQ(list.Text(), "");
  Fill(list, {"a", "", "b"});
  // Writing puts CR LF after the last line too, so text read with other breaks is not returned
  // unchanged.
  EXPECT_EQ(list.Text(), "a\r\n\r\nb\r\n");
}

TEST(StringList, ChangeEventsFireOutsideUpdatesOnly) {
  struct Case {
    const char* name;
    std::function<void(TStringList&)> action;
    int changing;
    int change;
  };
  // The two numbers are the OnChanging and OnChange calls for the whole action, including the adds
  // that prepare the list. Sorting, for example, counts two adds and one sort.
  const Case cases[] = {
      {"three adds",
       [](TStringList& l) {
         l.Add("x");
         l.Add("y");
         l.Add("z");
       },
       3, 3},
      {"adds in an update",
       [](TStringList& l) {
         l.BeginUpdate();
         l.Add("x");
         l.Add("y");
         l.Delete(0);
         l.EndUpdate();
       },
       1, 1},
      {"nested updates",
       [](TStringList& l) {
         l.BeginUpdate();
         l.BeginUpdate();
         l.Add("x");
         // Only the outermost EndUpdate may raise OnChange; after this one the count is still 1,
         // so the next Add stays silent.
         l.EndUpdate();
         EXPECT_EQ(l.UpdateCount(), 1);
         l.Add("y");
         l.EndUpdate();
       },
       1, 1},
      {"empty update",
       [](TStringList& l) {
         // An update raises both events even when nothing happens inside it.
         l.BeginUpdate();
         l.EndUpdate();
       },
       1, 1},
      {"set text", [](TStringList& l) { l.SetText("a\nb\nc"); }, 1, 1},
      {"comma text", [](TStringList& l) { l.SetCommaText("a,b,c"); }, 1, 1},
      {"clear an empty list", [](TStringList& l) { l.Clear(); }, 0, 0},
      {"set a string",
       [](TStringList& l) {
         l.Add("a");
         l.SetStrings(0, "b");
       },
       2, 2},
      {"set an object",
       [](TStringList& l) {
         l.Add("a");
         l.SetObjects(0, nullptr);
       },
       2, 2},
      {"sort",
       [](TStringList& l) {
         l.Add("b");
         l.Add("a");
         l.Sort();
       },
       3, 3},
      {"ignored duplicate",
       [](TStringList& l) {
         l.SetSorted(true);
         l.Add("a");
         // The single event pair comes from adding "a": neither switching an empty list to sorted
         // nor dropping this duplicate raises one.
         l.Add("A");
       },
       1, 1},
      {"move",
       [](TStringList& l) {
         // Adding from an empty list still raises one pair. With two adds and a move that counts
         // once, the total is 4.
         l.AddStrings(TStringList());
         l.Add("a");
         l.Add("b");
         l.Move(0, 1);
       },
       4, 4},
  };
  for (const Case& c : cases) {
    TStringList list;
    Counter counter;
    counter.Attach(list);
    c.action(list);
    EXPECT_EQ(counter.changing, c.changing) << c.name;
    EXPECT_EQ(counter.change, c.change) << c.name;
  }
}

TEST(StringList, OwnedObjectsAreDeletedExactlyOnce) {
  int deaths = 0;
  {
    TStringList list(true);
    for (const char* s : {"a", "b", "c", "d"}) list.AddObject(s, new Tracked(deaths));
    // Frees the object of b, leaving a, c, d. The move then gives c, d, a and the exchange d, c,
    // a, so the object replaced below is the one that came with d.
    list.Delete(1);
    EXPECT_EQ(deaths, 1);
    list.Move(0, 2);  // moving keeps the object
    list.Exchange(0, 1);
    EXPECT_EQ(deaths, 1);
    Tracked* replaced = list.ObjectAs<Tracked>(0);
    list.SetObjects(0, new Tracked(deaths));  // the replaced object is the caller's again
    EXPECT_EQ(deaths, 1);
    delete replaced;
    EXPECT_EQ(deaths, 2);
    // Two of the five objects made so far are gone, so clearing must free exactly three. The
    // sixth, added next, is freed by the list's destructor.
    list.Clear();
    EXPECT_EQ(deaths, 5);
    list.AddObject("e", new Tracked(deaths));
  }
  EXPECT_EQ(deaths, 6);

  deaths = 0;
  // Lives on the stack, so a list that deleted it, on Delete or on destruction, would free memory
  // that was never allocated with new.
  Tracked kept(deaths);
  {
    TStringList list;  // not owning
    list.AddObject("k", &kept);
    list.Delete(0);
    list.AddObject("k", &kept);
  }
  EXPECT_EQ(deaths, 0);
}

TEST(StringList, ObjectsOfRefusedDuplicatesStayWithTheCaller) {
  int deaths = 0;
  TStringList list(true);
  list.SetSorted(true);
  list.AddObject("a", new Tracked(deaths));
  Tracked raw(deaths);
  // A raw pointer passes to the list only if it is stored. For an ignored duplicate it stays with
  // the caller, which matters here because raw is a local object.
  EXPECT_EQ(list.AddObject("A", &raw), 0);  // ignored: not taken
  EXPECT_NE(list.Objects(0), &raw);
  EXPECT_EQ(list.AddObject("a", std::make_unique<Tracked>(deaths)), 0);  // not stored: freed
  EXPECT_EQ(deaths, 1);
  EXPECT_EQ(list.AddObject("b", std::make_unique<Tracked>(deaths)), 1);
  EXPECT_EQ(deaths, 1);
  list.SetDuplicates(dupError);
  // The unique_ptr overload has already taken the object when the duplicate is refused, so it must
  // free it while the exception passes through.
  EXPECT_THROW(list.AddObject("b", std::make_unique<Tracked>(deaths)), EStringListError);
  EXPECT_EQ(deaths, 2);

  TStringList plain;
  // A list that does not own its objects has nobody to delete this one, so it refuses the
  // unique_ptr before adding the text.
  EXPECT_THROW(plain.AddObject("x", std::make_unique<Tracked>(deaths)), EInvalidOperation);
  EXPECT_EQ(plain.Count(), 0);
}

TEST(StringList, IndexAndSortedListErrorsLeaveTheListIntact) {
  TStringList list;
  Fill(list, {"a", "b", "c"});
  // The message names the index that is out of range, not the first argument: Exchange(0, 3)
  // reports 3. Insert allows one position more than the others, so only 4 fails on three items.
  const std::pair<std::function<void()>, std::string> cases[] = {
      {[&] { list.Strings(3); }, "List index out of bounds (3)"},
      {[&] { list.Delete(-1); }, "List index out of bounds (-1)"},
      {[&] { list.Insert(4, "x"); }, "List index out of bounds (4)"},
      {[&] { list.Exchange(0, 3); }, "List index out of bounds (3)"},
      {[&] { list.Move(0, 3); }, "List index out of bounds (3)"},
      {[&] { list.Objects(7); }, "List index out of bounds (7)"},
  };
  for (const auto& [action, message] : cases) {
    try {
      action();
      ADD_FAILURE() << "no error for " << message;
    } catch (const EStringListError& e) {
      EXPECT_EQ(e.Message(), message);
    }
  }
  list.Insert(3, "d");  // at the end is allowed
  list.SetSorted(true);
  // A call that picks the position itself could break the order that Find relies on, so it is
  // refused before the list changes.
  for (const auto& action : std::vector<std::function<void()>>{
           [&] { list.Insert(0, "x"); }, [&] { list.SetStrings(0, "x"); }, [&] { list.Move(0, 2); }}) {
    try {
      action();
      ADD_FAILURE() << "sorted list changed in place";
    } catch (const EStringListError& e) {
      EXPECT_EQ(e.Message(), "Operation not allowed on sorted list");
    }
  }
  EXPECT_EQ(Items(list), (std::vector<std::string>{"a", "b", "c", "d"}));
}

TEST(StringList, SortAndCustomSortOrderTheEntries) {
  // The constant seed repeats the same texts in every run. A text is one letter from a to f
  // repeated 1 to 4 times, so 500 of them hold at most 24 different values and the sort meets many
  // equal entries. All are lower case, so ignoring case gives the same order as std::sort.
  std::mt19937 random(7);
  std::vector<std::string> texts;
  for (int i = 0; i < 500; ++i) texts.push_back(std::string(1 + random() % 4, static_cast<char>('a' + random() % 6)));
  TStringList list;
  Fill(list, texts);
  list.Sort();
  std::sort(texts.begin(), texts.end());
  EXPECT_EQ(Items(list), texts);

  Fill(list, {"ccc", "a", "bb", "dddd"});
  // The comparison gets indexes and must look the texts up itself. A positive result puts b first,
  // so the longer text leads: for "a" and "dddd" it returns 4-1=3. The sizes are cast first, as an
  // unsigned difference could not go below zero.
  list.CustomSort([](const TStringList& l, int a, int b) {
    return static_cast<int>(l.Strings(b).size()) - static_cast<int>(l.Strings(a).size());
  });
  EXPECT_EQ(Items(list), (std::vector<std::string>{"dddd", "ccc", "bb", "a"}));

  // A comparison that is no order must not run the sort off the list.
  const std::function<int(const TStringList&, int, int)> disorders[] = {
      [&](const TStringList&, int, int) { return static_cast<int>(random() % 3) - 1; },
      [](const TStringList&, int, int) { return -1; },
      [](const TStringList&, int, int) { return 1; },
  };
  for (const auto& disorder : disorders) {
    Fill(list, texts);
    list.CustomSort(disorder);
    auto shuffled = Items(list);
    // The order after such a comparison is arbitrary, so only the content is checked: once sorted,
    // it must equal the texts, with none lost or repeated.
    std::sort(shuffled.begin(), shuffled.end());
    EXPECT_EQ(shuffled, texts);
  }
}

TEST(StringList, AssignAddStringsAndExchangeCarryObjects) {
  int deaths = 0;
  Tracked one(deaths), two(deaths);
  TStringList source;
  source.AddObject("b", &one);
  source.AddObject("a", &two);

  TStringList target;
  target.SetSorted(true);
  target.Add("old");
  target.Assign(source);
  EXPECT_EQ(Items(target), (std::vector<std::string>{"a", "b"}));  // the target keeps its sorting
  EXPECT_EQ(target.Objects(0), &two);
  // Assigning a list to itself must not clear the source before copying from it.
  target.Assign(target);
  EXPECT_EQ(target.Count(), 2);

  // Adding a list to itself must stop at the original two items rather than chase the growing
  // count.
  source.AddStrings(source);
  EXPECT_EQ(Items(source), (std::vector<std::string>{"b", "a", "b", "a"}));
  source.Exchange(0, 1);
  EXPECT_EQ(source.Strings(0), "a");
  EXPECT_EQ(source.Objects(0), &two);
  // The exchange left a, b, b, a, so moving the last entry to the front gives a, a, b, b. The
  // objects move with their texts, which puts the first &one at 2.
  source.Move(3, 0);
  EXPECT_EQ(Items(source), (std::vector<std::string>{"a", "a", "b", "b"}));
  EXPECT_EQ(source.IndexOfObject(&one), 2);
  EXPECT_EQ(deaths, 0);
}

// The accented text is written as two literals because a hex escape takes in all hex digits that
// follow, and the c of "clair" would be one.
TEST(StringList, CompareTextOrderIsTheOrderOfASortedList) {
  // Case, bytes above 127, prefixes, punctuation and equal texts in any case.
  const std::vector<std::string> texts = {"smith",
                                          "Smith (2)",
                                          "\xC3\xA9"
                                          "clair",
                                          "Zeta",
                                          "_x",
                                          "",
                                          "a",
                                          "SMITH",
                                          "b10",
                                          "B2",
                                          "zeta",
                                          "~",
                                          "10"};
  TStringList sorted;
  for (const std::string& text : texts) sorted.Add(text);
  sorted.SetSorted(true);
  TStringList appended;
  for (std::size_t i : CompareTextOrder(texts)) appended.Add(texts[i]);
  std::vector<std::string> folded;
  // Texts that differ only in case are equal in this order and may come out either way round, so
  // both lists are lowered before they are compared.
  for (const std::string& text : Items(appended)) folded.push_back(LowerCase(text));
  std::vector<std::string> expected;
  for (const std::string& text : Items(sorted)) expected.push_back(LowerCase(text));
  EXPECT_EQ(folded, expected);
  // Distinct texts appended in that order are left in place when the list is switched to sorted.
  const std::vector<std::string> distinct = {"delta", "Alpha", "charlie", "Bravo"};
  TStringList list;
  int changes = 0;
  list.OnChange = [&changes](TObject*) { ++changes; };
  for (std::size_t i : CompareTextOrder(distinct)) list.Add(distinct[i]);
  // Forgets the events of the four adds, so that the final count covers only the switch to sorted,
  // which raises one even though no entry moves.
  changes = 0;
  list.SetSorted(true);
  EXPECT_EQ(Items(list), (std::vector<std::string>{"Alpha", "Bravo", "charlie", "delta"}));
  EXPECT_EQ(changes, 1);
  int at = 0;
  EXPECT_TRUE(list.Find("CHARLIE", at));
  EXPECT_EQ(at, 2);
}

}  // namespace
}  // namespace qv
