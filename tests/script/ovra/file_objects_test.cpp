// The TextFile and CSVFile objects as scripts see them: made through their classes' factories
// and handed to an Ovra engine as named items, or called by name.

#include "script/ovra/file_objects.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "automation/automation_unit.h"
#include "automation/object_model_classes.h"
#include "automation/wrapper_cache.h"
#include "foundation/csv_table.h"
#include "platform/rtl/exceptions.h"
#include "script/engine/late_binding.h"
#include "tests/script/engine/engine_test_site.h"
#include "tests/support/file_bytes.h"
#include "tests/support/scratch_folder.h"

namespace qv::ovra::test {
namespace {

using testing_support::FileBytes;

// Objects made by their factories wait in the deferred-release list after their last release,
// as outside clients' objects do; the program's periodic pass frees them, here the end of the run.
class TFlushDeferredObjects : public ::testing::Environment {
public:
  void TearDown() override { ReleaseDeferredAutoObjects(true); }
};
// GoogleTest takes ownership of a global environment, so the bare new has no delete here. The
// constant exists only so that its initializer registers the environment before main runs the
// tests.
const ::testing::Environment* const kFlushDeferredObjects =
    ::testing::AddGlobalTestEnvironment(new TFlushDeferredObjects);

// Starts automation and registers the classes on each call, so any test can begin with it and call
// it again for a second object. The factory makes the object with no outer object, and the result
// is its IDispatch, the interface through which the helpers below reach it by name.
ComPtr<IDispatch> Make(const char* class_name) {
  StartAutomation();
  RegisterFileObjectClasses();
  TQvAutoObjectFactory* factory = ObjectModelFactory(class_name);
  EXPECT_NE(factory, nullptr);
  ComPtr<IUnknown> object = factory->CreateComObject(nullptr);
  ComPtr<IDispatch> dispatch;
  EXPECT_EQ(object->QueryInterface(IDispatch::kIID, reinterpret_cast<void**>(dispatch.Put())), S_OK);
  return dispatch;
}

// Sends the method and property-get flags together, so one helper serves both calls such as ReadLn
// and reads such as Exists.
Variant Call(IDispatch* object, const char* name, std::initializer_list<Variant> args = {}) {
  return CallByName(object, name, DISPATCH_METHOD | DISPATCH_PROPERTYGET, args);
}
// The assigned value comes last, after any indexes: {1, 2, "Jones"} on Answer puts "Jones" into
// field 1 of record 2.
void Put(IDispatch* object, const char* name, std::initializer_list<Variant> args) {
  CallByName(object, name, DISPATCH_PROPERTYPUT, args);
}

// The failure text of a call.
std::string Failure(IDispatch* object, const char* name, std::initializer_list<Variant> args = {},
                    WORD flags = DISPATCH_METHOD | DISPATCH_PROPERTYGET) {
  // Only the program's own Exception is turned into text; another exception type passes through
  // and fails the test. A call that succeeds gives "no failure", which tests use to check that
  // something failed without fixing the wording.
  try {
    CallByName(object, name, flags, args);
  } catch (const Exception& e) {
    return e.Message();
  }
  return "no failure";
}

// An engine with a live TextFile in it. The folder is declared before the file object, so it is
// made first and destroyed after the fixture's reference to the object is gone.
struct TFileScript : qv::test::TEngineFixture {
  testing_support::TScratchFolder folder;
  ComPtr<IDispatch> File = Make("TextFile");

  TFileScript() {
    // The site must hold the object under the same name that AddNamedItem gives the engine,
    // because the engine gets a named item's object from its site.
    Site->Items["TF"] = ComPtr<IUnknown>(static_cast<IUnknown*>(File.Get()));
    // The visible flag is what lets scripts write TF as a plain name. The "code" item below has no
    // flags: it is only the name under which Run parses its text.
    Engine->AddNamedItem(BSTR("TF"), SCRIPTITEM_ISVISIBLE);
    Engine->AddNamedItem(BSTR("code"), 0);
    Engine->InitNew();
    EXPECT_EQ(Engine->SetScriptState(SCRIPTSTATE_STARTED), S_OK);
  }
  HRESULT Run(const std::string& code) { return Parse(code, "code"); }
  std::string Path(const char* name) const { return folder.Path() + "/" + name; }
};

TEST(TextFileInScripts, ReadsWritesAndFailsAsTheFileIsOpen) {
  TFileScript f;
  std::ofstream(f.Path("letters.txt")) << "abcdefgh";
  Put(f.File.Get(), "FileName", {Variant(f.Path("letters.txt"))});
  // The file has eight characters, so the first Read(5) takes "abcde", the second the three that
  // are left, and the third finds the end and gives an empty text instead of failing. Read(0) is
  // empty too, which is why the trail ends in two bars with nothing after them.
  EXPECT_EQ(f.Run("begin Log.Add(TF.Read(5)); Log.Add('|'); Log.Add(TF.Read(5)); Log.Add('|'); "
                  "Log.Add(TF.Read(5)); Log.Add('|'); Log.Add(TF.Read(0)) end"),
            S_OK);
  EXPECT_EQ(f.Trail, "abcde|fgh||");

  // Once open for writing, reading fails; what was written is on disk at once.
  f.Trail.clear();
  Put(f.File.Get(), "FileName", {Variant(f.Path("out.txt"))});
  EXPECT_EQ(f.Run("TF.SaveFile"), S_OK);  // closes the file open for reading
  // The first WriteLn opens the file for output, so ReadLn in the same script raises an error, and
  // the except branch logs its message. Only WriteLn adds a line end, CR LF; Write puts out its
  // text alone, the accented letters as UTF-8.
  EXPECT_EQ(f.Run("begin TF.WriteLn('first'); TF.Write('d\xc3\xa9j\xc3\xa0'); "
                  "try Log.Add(TF.ReadLn) except Log.Add(exception.Message) end end"),
            S_OK);
  // Finding the text at position 0 is a prefix test, so the script's message may carry more after
  // it.
  EXPECT_EQ(f.Trail.rfind("File not open for input", 0), 0u) << f.Trail;
  // The object is still alive and nothing has closed its file, so these bytes can't owe their
  // presence to a close.
  EXPECT_EQ(FileBytes(f.Path("out.txt")), "first\r\nd\xc3\xa9j\xc3\xa0");
}

TEST(TextFile, ReadCountsCharactersAndReadLnTakesEachLineEnd) {
  testing_support::TScratchFolder folder;
  const std::string path = folder.Path() + "/lines.txt";
  // Each way of ending a line occurs once: CR LF, LF, a lone CR, and the end of the file. The
  // accented letters take two bytes each, so a count of bytes and a count of characters give
  // different results.
  std::ofstream(path, std::ios::binary) << "d\xc3\xa9j\xc3\xa0 vu\r\nsecond\nthird\rlast";
  ComPtr<IDispatch> file = Make("TextFile");
  Put(file.Get(), "FileName", {Variant(path)});
  // Two characters are three bytes here. A Read that counted bytes would stop in the middle of the
  // second letter.
  EXPECT_EQ(Call(file.Get(), "Read", {Variant(2)}).ToString(), "d\xc3\xa9");
  // ReadLn goes on from where Read stopped and gives the rest of the line without its line end.
  EXPECT_EQ(Call(file.Get(), "ReadLn").ToString(), "j\xc3\xa0 vu");
  EXPECT_EQ(Call(file.Get(), "ReadLn").ToString(), "second");
  EXPECT_EQ(Call(file.Get(), "ReadLn").ToString(), "third");
  EXPECT_EQ(Call(file.Get(), "ReadLn").ToString(), "last");
  // Past the last line the answer is an empty text, not an error, so a script can't tell the end
  // from an empty line by the result alone.
  EXPECT_EQ(Call(file.Get(), "ReadLn").ToString(), "");
  // The file is open for reading: writing fails.
  EXPECT_EQ(Failure(file.Get(), "Write", {Variant("x")}), "File not open for output");
}

TEST(TextFile, TextReadsTheFileOnceAndSaveFileWritesTheBuffer) {
  testing_support::TScratchFolder folder;
  const std::string path = folder.Path() + "/text.txt";
  ComPtr<IDispatch> file = Make("TextFile");
  Put(file.Get(), "FileName", {Variant(path)});
  EXPECT_EQ(Call(file.Get(), "Text").ToString(), "");  // no file: the buffer as it is
  EXPECT_FALSE(Call(file.Get(), "Exists").boolVal());
  Put(file.Get(), "Text", {Variant("new content")});
  EXPECT_FALSE(Call(file.Get(), "Exists").boolVal());  // nothing written before SaveFile
  Call(file.Get(), "SaveFile");
  EXPECT_EQ(FileBytes(path), "new content");

  ComPtr<IDispatch> reader = Make("TextFile");
  Put(reader.Get(), "FileName", {Variant(path)});
  EXPECT_EQ(Call(reader.Get(), "Text").ToString(), "new content");
  // The temporary stream closes at the end of this statement, so the new content is on disk before
  // the next call. The reader still answers "new content", because its first Text filled the
  // buffer; Read(3) then takes its characters from that buffer as well.
  std::ofstream(path) << "changed";
  EXPECT_EQ(Call(reader.Get(), "Text").ToString(), "new content");
  EXPECT_EQ(Call(reader.Get(), "Read", {Variant(3)}).ToString(), "new");

  Call(reader.Get(), "Delete");
  EXPECT_FALSE(Call(reader.Get(), "Exists").boolVal());
  Call(reader.Get(), "Delete");  // a missing file is no error

  ComPtr<IDispatch> unnamed = Make("TextFile");
  EXPECT_EQ(Failure(unnamed.Get(), "Exists"), "No file path was ever specified.");
  // The folder "none" does not exist, so ReadLn can't open the file. Only the path is looked for
  // in the message, which leaves the rest of its wording free.
  Put(unnamed.Get(), "FileName", {Variant(folder.Path() + "/none/x.txt")});
  const std::string open_failure = Failure(unnamed.Get(), "ReadLn");
  EXPECT_NE(open_failure.find("/none/x.txt"), std::string::npos) << open_failure;
}

TEST(TextFile, ATemporaryNameIsNamedAfterItsBaseAndGoesWithTheObject) {
  // The name is split at its first dot: "a.b.c" gives the base "a" and the extension ".b.c". A
  // name without a dot gets ".tmp".
  const struct {
    const char* name;
    const char* base;
    const char* extension;
  } cases[] = {{"report.csv", "report", ".csv"}, {"notes", "notes", ".tmp"}, {"a.b.c", "a", ".b.c"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path;
    {
      // The inner scope drops the last reference before the flush below. With the object still
      // held, the flush could not destroy it and the file would stay.
      ComPtr<IDispatch> file = Make("TextFile");
      Call(file.Get(), "NewTempFileName", {Variant(c.name)});
      EXPECT_TRUE(Call(file.Get(), "autoDelete").boolVal());
      path = Call(file.Get(), "FileName").ToString();
      const std::string leaf = std::filesystem::path(path).filename().string();
      // Only the start and the end of the leaf name are checked; what stands between base and
      // extension is left open.
      EXPECT_EQ(leaf.rfind(c.base, 0), 0u) << path;
      EXPECT_EQ(leaf.substr(leaf.size() - std::strlen(c.extension)), c.extension) << path;
      Call(file.Get(), "WriteLn", {Variant("x")});
      EXPECT_TRUE(std::filesystem::exists(path));
    }
    // The release above only put the object on the deferred list. This pass destroys it, and the
    // file goes with it.
    ReleaseDeferredAutoObjects(true);
    EXPECT_FALSE(std::filesystem::exists(path)) << path;
  }

  // Without autoDelete the file stays.
  testing_support::TScratchFolder folder;
  const std::string kept = folder.Path() + "/kept.txt";
  {
    ComPtr<IDispatch> file = Make("TextFile");
    Call(file.Get(), "NewTempFileName", {Variant("kept.txt")});
    // NewTempFileName turns autoDelete on, as the loop above shows, so it has to be switched off
    // after that call, not before.
    Put(file.Get(), "autoDelete", {Variant(false)});
    Put(file.Get(), "FileName", {Variant(kept)});
    Call(file.Get(), "Write", {Variant("x")});
  }
  ReleaseDeferredAutoObjects(true);
  EXPECT_TRUE(std::filesystem::exists(kept));
}

TEST(CSVFile, AnswerSelectsFieldsByNameOrIndexAndWritesTheTable) {
  testing_support::TScratchFolder folder;
  ComPtr<IDispatch> csv = Make("CSVFile");
  // Makes column 1 and gives it its first record in one step; AddField below makes column 2 with
  // no value.
  Call(csv.Get(), "AddFieldValue", {Variant("Name"), Variant("Smith")});
  Call(csv.Get(), "AddField", {Variant("Matter Type")});
  // The field is found without regard to case: "matter type" reaches "Matter Type". The arguments
  // are field, record, value, with both numbers counted from 1.
  Put(csv.Get(), "Answer", {Variant("matter type"), Variant(1), Variant("say \"hi\"")});
  // Record 2 does not exist yet; putting a value into it extends the table.
  Put(csv.Get(), "Answer", {Variant(1), Variant(2), Variant("Jones")});
  EXPECT_EQ(Call(csv.Get(), "Answer", {Variant("NAME"), Variant(2)}).ToString(), "Jones");
  // A 16-bit integer selects by index just as a 32-bit one does.
  EXPECT_EQ(Call(csv.Get(), "Answer", {Variant::FromInt(VT_I2, 2), Variant(1)}).ToString(), "say \"hi\"");
  // A record past the end reads as empty text, and so does the name of a field past the last one;
  // reading never extends the table.
  EXPECT_EQ(Call(csv.Get(), "Answer", {Variant(2), Variant(9)}).ToString(), "");
  EXPECT_EQ(Call(csv.Get(), "FieldName", {Variant(2)}).ToString(), "Matter Type");
  EXPECT_EQ(Call(csv.Get(), "FieldName", {Variant(3)}).ToString(), "");

  // An unknown field resolves to no column: the put fails and adds nothing.
  EXPECT_NE(Failure(csv.Get(), "Answer", {Variant("Amount"), Variant(1), Variant("12")}, DISPATCH_PROPERTYPUT),
            "no failure");
  EXPECT_EQ(Call(csv.Get(), "FieldName", {Variant(3)}).ToString(), "");
  // A fractional number is neither a name nor an index, and it is refused rather than rounded to a
  // field.
  EXPECT_EQ(Failure(csv.Get(), "Answer", {Variant(1.5), Variant(1)}), "Invalid field specifications for CSVFile.");
  EXPECT_EQ(Failure(csv.Get(), "Text"), "CSV file can not be accessed as Text files.");
  EXPECT_EQ(Failure(csv.Get(), "Text", {Variant("x")}, DISPATCH_PROPERTYPUT),
            "CSV file can not be accessed as Text files.");

  const std::string path = folder.Path() + "/table.csv";
  Put(csv.Get(), "FileName", {Variant(path)});
  Call(csv.Get(), "SaveFile");
  // A text with a space or a quote in it is put in quotes, and inner quotes are doubled. The
  // second record ends after Jones, with no comma for the column in which it has no value.
  EXPECT_EQ(FileBytes(path), "Name,\"Matter Type\"\r\nSmith,\"say \"\"hi\"\"\"\r\nJones\r\n");

  // Write works on FileName as for a text file.
  const std::string other = folder.Path() + "/other.txt";
  Put(csv.Get(), "FileName", {Variant(other)});
  Call(csv.Get(), "Write", {Variant("plain")});
  EXPECT_EQ(FileBytes(other), "plain");
}

TEST(CSVFile, ATextFileDoesNotAnswerTheTableInterface) {
  ComPtr<IDispatch> file = Make("TextFile");
  ComPtr<IUnknown> table;
  EXPECT_EQ(file->QueryInterface(qv98::ICSVFile::kIID, reinterpret_cast<void**>(table.Put())), E_NOINTERFACE);
  EXPECT_NE(Failure(file.Get(), "AddField", {Variant("x")}), "no failure");
}

TEST(CSVFile, AProgramsTableIsHandedOutAsACSVFileThatDoesNotOwnIt) {
  // Called for its side effect alone; the object it returns is dropped at once.
  Make("CSVFile");  // the classes are registered
  TCSVFile table;
  table.AddField("Name");
  {
    ComPtr<IDispatch> dispatch = ObjectToDispatch(&table);
    ASSERT_TRUE(dispatch);
    EXPECT_EQ(Call(dispatch.Get(), "ClassName").ToString().rfind("CSVFile", 0), 0u);
    Call(dispatch.Get(), "AddValue", {Variant("Smith")});
    EXPECT_EQ(Call(dispatch.Get(), "FieldName", {Variant(1)}).ToString(), "Name");
  }
  // Destroys the wrapper while the table, a local variable, is still in use. A wrapper that owned
  // its table would try to free it here, and the read below shows that the value added through the
  // wrapper reached the table and stayed.
  ReleaseDeferredAutoObjects(true);
  EXPECT_EQ(table.GetCell(1, 1), "Smith");
}

}  // namespace
}  // namespace qv::ovra::test
