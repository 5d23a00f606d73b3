// Run-time type information in the temporary library, and the temporary file names.

#include "script/engine/dynamic_type_info.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/com/typelib/type_lib_data.h"
#include "platform/rtl/exceptions.h"
#include "script/engine/temp_files.h"
#include "tests/support/scratch_folder.h"

namespace qv {
namespace {

std::string Message(const std::function<void()>& action) {
  try {
    action();
  } catch (const Exception& e) {
    return e.Message();
  }
  return "(no exception)";
}

std::string NameOf(ITypeInfo* info) {
  BSTR name;
  EXPECT_EQ(info->GetDocumentation(MEMBERID_NIL, &name, nullptr, nullptr, nullptr), S_OK);
  return name.str();
}

// A static dispinterface with a method taking a record, a property pair and a plain method.
ComPtr<ITypeInfo> StaticInterface() {
  TTypeLibData data;
  data.guid = MakeGuid("{3E6F1A20-5B4C-4D3E-8F2A-6B5C4D3E2F01}");
  data.name = "Static";
  TTypeData record;
  record.kind = TKIND_RECORD;
  record.guid = MakeGuid("{3E6F1A20-5B4C-4D3E-8F2A-6B5C4D3E2F02}");
  record.name = "TPoint";
  TVarData x;
  x.varkind = VAR_PERINSTANCE;
  x.name = "X";
  record.vars.push_back(x);
  TTypeData dispatch;
  dispatch.kind = TKIND_DISPATCH;
  dispatch.guid = MakeGuid("{3E6F1A20-5B4C-4D3E-8F2A-6B5C4D3E2F03}");
  dispatch.name = "DStatic";
  auto func = [](MEMBERID id, INVOKEKIND kind, const std::string& name) {
    TFuncData f;
    f.memid = id;
    f.invkind = kind;
    f.funckind = FUNC_DISPATCH;
    f.name = name;
    f.result = TElemType::Of(VT_VARIANT);
    return f;
  };
  TFuncData move = func(1, INVOKE_FUNC, "Move");
  move.params.push_back(TParamData{"Where", PARAMFLAG_FIN, TElemType::User(0, 1), std::nullopt});
  dispatch.funcs.push_back(move);
  dispatch.funcs.push_back(func(2, INVOKE_PROPERTYGET, "Caption"));
  TFuncData put = func(2, INVOKE_PROPERTYPUT, "Caption");
  put.params.push_back(TParamData{"Value", PARAMFLAG_FIN, TElemType::Of(VT_VARIANT), std::nullopt});
  dispatch.funcs.push_back(put);
  dispatch.funcs.push_back(func(3, INVOKE_FUNC, "Refresh"));
  data.types = {record, dispatch};
  data.refs = {TRefData{0, record.guid, GUID_NULL, 0, 0}};
  ComPtr<ITypeLib> library = MakeTypeLib(std::move(data));
  ComPtr<ITypeInfo> info;
  EXPECT_EQ(library->GetTypeInfo(1, info.Put()), S_OK);
  return info;
}

TEST(DynamicTypeInfo, ObjectsOfOneClassGetTheirOwnDispinterfaces) {
  TQvDynamicTypeInfo first("TGrid", {}, nullptr);
  TQvDynamicTypeInfo second("TGrid", {}, nullptr);
  // The class's objects are numbered in the process from 0: the next two get consecutive numbers,
  // whichever objects of the class earlier cases of the same process made.
  ASSERT_EQ(first.TypeName().rfind("TGrid_", 0), 0u) << first.TypeName();
  const int number = std::stoi(first.TypeName().substr(6));
  EXPECT_GE(number, 0);
  EXPECT_EQ(second.TypeName(), "TGrid_" + std::to_string(number + 1));
  EXPECT_EQ(NameOf(first.DispTypeInfo().Get()), "D" + first.TypeName());
  EXPECT_EQ(NameOf(second.DispTypeInfo().Get()), "D" + second.TypeName());
  ComPtr<ITypeLib> one, two;
  UINT index = 0;
  ASSERT_EQ(first.DispTypeInfo()->GetContainingTypeLib(one.Put(), &index), S_OK);
  ASSERT_EQ(second.DispTypeInfo()->GetContainingTypeLib(two.Put(), &index), S_OK);
  BSTR library_name;
  one->GetDocumentation(-1, &library_name, nullptr, nullptr, nullptr);
  EXPECT_EQ(library_name.str(), "Quorvia Dynamic");
  const TLIBATTR* a = nullptr;
  const TLIBATTR* b = nullptr;
  one->GetLibAttr(&a);
  two->GetLibAttr(&b);
  EXPECT_EQ(a->guid, b->guid);
  EXPECT_EQ(a->lcid, LOCALE_SYSTEM_DEFAULT);
  // The library's file is named in the user's private temporary folder.
  EXPECT_EQ(DynamicTypeLibPath(), UserTempFolder() + "/qvsuiteTLB.tlb");

  // A writable property takes two slots under one name and id; a name only once.
  EXPECT_TRUE(first.AddProperty("Total", 100, true, VT_CY));
  EXPECT_TRUE(first.AddProperty("Count", 101, false, VT_I4));
  EXPECT_EQ(first.MemberCount(), 3u);
  EXPECT_EQ(Message([&] { first.AddProperty("total", 102, false, VT_I4); }), "Duplicate property name");
  first.LayOut();
  ComPtr<ITypeInfo> view = first.DispTypeInfo();
  const FUNCDESC* get = nullptr;
  const FUNCDESC* put = nullptr;
  ASSERT_EQ(view->GetFuncDesc(0, &get), S_OK);
  ASSERT_EQ(view->GetFuncDesc(1, &put), S_OK);
  EXPECT_EQ(get->memid, 100);
  EXPECT_EQ(put->memid, 100);
  EXPECT_EQ(get->invkind, INVOKE_PROPERTYGET);
  EXPECT_EQ(put->invkind, INVOKE_PROPERTYPUT);
  EXPECT_EQ(get->elemdescFunc.tdesc.vt, VT_CY);
  const std::string name = "Count";
  DISPID id = 0;
  EXPECT_EQ(view->GetIDsOfNames(&name, 1, &id), S_OK);
  EXPECT_EQ(id, 101);

  // The coclass: the dispinterface as default, made once.
  ComPtr<ITypeInfo> coclass = first.GetTypeInfo();
  EXPECT_EQ(NameOf(coclass.Get()), "C" + first.TypeName());
  const TYPEATTR* attr = nullptr;
  ASSERT_EQ(coclass->GetTypeAttr(&attr), S_OK);
  EXPECT_EQ(attr->guid, first.ClassGuid());
  EXPECT_EQ(attr->cImplTypes, 1);
  int flags = 0;
  EXPECT_EQ(coclass->GetImplTypeFlags(0, &flags), S_OK);
  EXPECT_EQ(flags, IMPLTYPEFLAG_FDEFAULT);
  EXPECT_EQ(NameOf(first.GetTypeInfo().Get()), "C" + first.TypeName());
}

TEST(DynamicTypeInfo, CopiesMembersWithFilterMappingAndReboundTypes) {
  ComPtr<ITypeInfo> base = StaticInterface();
  // All but Refresh; Move gets a new id, the record it takes is referenced from the new type.
  TQvDynamicTypeInfo info(
      "TForm", [](const std::string& name) { return name != "Refresh"; }, nullptr);
  info.AddProperty("Caption", 50, false, VT_BSTR);  // known before: the base's Caption is not taken
  std::vector<std::string> seen;
  info.CopyMembers(base.Get(), nullptr, [&](const std::string& name, DISPID id, IDispatch*) -> DISPID {
    seen.push_back(name);
    return name == "Move" ? 7 : id;
  });
  EXPECT_EQ(seen, std::vector<std::string>{"Move"});
  EXPECT_EQ(info.MemberCount(), 2u);
  info.LayOut();
  ComPtr<ITypeInfo> view = info.DispTypeInfo();
  const FUNCDESC* move = nullptr;
  ASSERT_EQ(view->GetFuncDesc(1, &move), S_OK);
  EXPECT_EQ(move->memid, 7);
  ASSERT_EQ(move->cParams, 1);
  const TYPEDESC& param = move->lprgelemdescParam[0].tdesc;
  ASSERT_EQ(param.vt, VT_PTR);
  ASSERT_EQ(param.lptdesc->vt, VT_USERDEFINED);
  // The record's library is not registered: the reference names it by identity.
  ComPtr<ITypeLib> library;
  UINT index = 0;
  ASSERT_EQ(view->GetContainingTypeLib(library.Put(), &index), S_OK);
  const TTypeLibData* data = TypeLibDataOf(library.Get());
  ASSERT_NE(data, nullptr);
  ASSERT_LT(param.lptdesc->hreftype, data->refs.size());
  const TRefData& ref = data->refs[param.lptdesc->hreftype];
  EXPECT_EQ(ref.type_guid, MakeGuid("{3E6F1A20-5B4C-4D3E-8F2A-6B5C4D3E2F02}"));
  EXPECT_EQ(ref.lib_guid, MakeGuid("{3E6F1A20-5B4C-4D3E-8F2A-6B5C4D3E2F01}"));

  // A mapping of -1 skips the member; without a filter, a base's property keeps both accessors.
  TQvDynamicTypeInfo copy("TForm", {}, nullptr);
  copy.CopyMembers(base.Get(), nullptr,
                   [](const std::string& name, DISPID id, IDispatch*) { return name == "Refresh" ? -1 : id; });
  EXPECT_EQ(copy.MemberCount(), 3u);  // Move, Caption get and put
  TQvDynamicTypeInfo with_base("TForm", {}, base.Get());
  EXPECT_EQ(with_base.MemberCount(), 4u);
  ComPtr<ITypeInfo> coclass = with_base.GetTypeInfo();
  const TYPEATTR* attr = nullptr;
  ASSERT_EQ(coclass->GetTypeAttr(&attr), S_OK);
  EXPECT_EQ(attr->cImplTypes, 2);
}

// Each case makes its private folder in a temporary folder of its own (TMPDIR), so that the cases
// run in one process, or outside the scratch home of cmake/run-test, find no files of another.
class TempFiles : public ::testing::Test {
protected:
  void SetUp() override {
    const char* tmp = std::getenv("TMPDIR");
    had_tmpdir_ = tmp != nullptr;
    if (had_tmpdir_) saved_tmpdir_ = tmp;
    ASSERT_FALSE(scratch_.Path().empty());
    ::setenv("TMPDIR", scratch_.Path().c_str(), 1);
  }
  void TearDown() override {
    if (had_tmpdir_)
      ::setenv("TMPDIR", saved_tmpdir_.c_str(), 1);
    else
      ::unsetenv("TMPDIR");
  }

private:
  testing_support::TScratchFolder scratch_;
  bool had_tmpdir_ = false;
  std::string saved_tmpdir_;
};

TEST_F(TempFiles, FreeNamesInThePrivateFolder) {
  const std::string folder = UserTempFolder();
  struct stat info;
  ASSERT_EQ(::stat(folder.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  EXPECT_EQ(folder, std::string(std::getenv("TMPDIR")) + "/quorvia-" + std::to_string(::getuid()));

  // The plain name first, then hexadecimal suffixes from the given start.
  EXPECT_EQ(MakeTempFileName("report", ".txt", 0xAB), folder + "/report.txt");
  std::ofstream(folder + "/report.txt") << "x";
  EXPECT_EQ(MakeTempFileName("report", ".txt", 0xAB), folder + "/report_000000AB.txt");
  AddTempFile(folder + "/report_000000AB.txt", true);
  EXPECT_EQ(MakeTempFileName("report", ".txt", 0xAB), folder + "/report_000000AC.txt");
  for (unsigned i = 0xAC; i < 0xAB + 20; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "/report_%08X.txt", i);
    std::ofstream(folder + name) << "x";
  }
  EXPECT_EQ(Message([&] { MakeTempFileName("report", ".txt", 0xAB); }),
            "After 20 variations of the file still no free spot.");
  // A name with its own path is taken as it is.
  EXPECT_EQ(MakeTempFileName(folder + "/own/name", ".log"), folder + "/own/name.log");

  // Flagged files go; others stay.
  std::ofstream(folder + "/report_000000AB.txt") << "x";
  std::ofstream(folder + "/kept.txt") << "x";
  AddTempFile(folder + "/kept.txt", false);
  EXPECT_TRUE(IsTempFile(folder + "/kept.txt"));
  DeleteTempFiles();
  EXPECT_FALSE(std::filesystem::exists(folder + "/report_000000AB.txt"));
  EXPECT_TRUE(std::filesystem::exists(folder + "/kept.txt"));
  EXPECT_FALSE(IsTempFile(folder + "/kept.txt"));
}

TEST_F(TempFiles, AFolderOfSomeoneElseOrNoFolderIsRefused) {
  const std::string base = std::getenv("TMPDIR");
  const std::string folder = base + "/quorvia-" + std::to_string(::getuid());
  std::filesystem::remove_all(folder);
  // A file, or a link to another folder, in the folder's place.
  std::ofstream(folder) << "x";
  EXPECT_EQ(Message([] { UserTempFolder(); }), "The temporary folder " + folder + " is not a folder of this user.");
  std::filesystem::remove(folder);
  std::filesystem::create_directory(base + "/elsewhere");
  std::filesystem::create_directory_symlink(base + "/elsewhere", folder);
  EXPECT_EQ(Message([] { UserTempFolder(); }), "The temporary folder " + folder + " is not a folder of this user.");
  std::filesystem::remove(folder);
  // A folder of ours that others could enter is made private.
  std::filesystem::create_directory(folder);
  ::chmod(folder.c_str(), 0777);
  EXPECT_EQ(UserTempFolder(), folder);
  struct stat info;
  ASSERT_EQ(::stat(folder.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
}

// The library's file only holds its name while the process runs: the first library of a
// process removes what killed processes left (files older than this process that no live
// process holds), and a normal end removes the process's own.
void CheckTheLibraryFileOfAFreshProcess() {
  namespace fs = std::filesystem;
  // A process that ends normally takes its file with it.
  int names[2];
  ASSERT_EQ(pipe(names), 0);
  const pid_t child = fork();
  if (child == 0) {
    close(names[0]);
    TQvDynamicTypeInfo made("TChild", {}, nullptr);
    const std::string path = DynamicTypeLibPath();
    const bool written = write(names[1], path.data(), path.size()) == static_cast<ssize_t>(path.size());
    close(names[1]);
    std::exit(written && fs::exists(path) ? 0 : 3);
  }
  ASSERT_GT(child, 0);
  close(names[1]);
  char buffer[512];
  const ssize_t length = read(names[0], buffer, sizeof buffer);
  close(names[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  ASSERT_GT(length, 0);
  const std::string child_path(buffer, static_cast<std::size_t>(length));
  EXPECT_FALSE(fs::exists(child_path));

  const std::string folder = UserTempFolder();
  const auto old = fs::file_time_type::clock::now() - std::chrono::hours(1);
  const auto make = [&](const std::string& name, bool aged) {
    std::ofstream(folder + "/" + name) << "left";
    if (aged) fs::last_write_time(folder + "/" + name, old);
    return folder + "/" + name;
  };
  const std::string killed = make("qvsuiteTLB.tlb", true);
  const std::string killed_suffixed = make("qvsuiteTLB_0000ABCD.tlb", true);
  const std::string held = make("qvsuiteTLB_00001111.tlb", true);
  const std::string newer = make("qvsuiteTLB_00002222.tlb", false);
  const std::string other_name = make("qvsuiteTLB_note.tlb", true);
  const std::string other_file = make("report.tlb", true);
  // A live process holds its file under a shared lock.
  const int holder = open(held.c_str(), O_RDONLY);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(flock(holder, LOCK_SH), 0);

  TQvDynamicTypeInfo first("TGrid", {}, nullptr);
  EXPECT_FALSE(fs::exists(killed_suffixed));
  EXPECT_TRUE(fs::exists(held));
  EXPECT_TRUE(fs::exists(newer)) << "made after this process started";
  EXPECT_TRUE(fs::exists(other_name));
  EXPECT_TRUE(fs::exists(other_file));
  close(holder);

  // The freed name is this process's now, and held.
  const std::string own = DynamicTypeLibPath();
  EXPECT_EQ(own, killed);
  ASSERT_TRUE(fs::is_regular_file(own));
  const int probe = open(own.c_str(), O_RDONLY);
  ASSERT_GE(probe, 0);
  EXPECT_NE(flock(probe, LOCK_EX | LOCK_NB), 0) << "no one else may take it for a leftover";
  close(probe);
  // Once its holder has let it go, the other one goes too; the own stays.
  EXPECT_EQ(RemoveStaleTypeLibTemporaries(), 1);
  EXPECT_FALSE(fs::exists(held));
  EXPECT_TRUE(fs::exists(own));
}

// The checks need a process whose first library is still to come, in a temporary folder no
// other process uses: they run in a new run of this program (whatever cases ran before in this
// one) with a temporary folder of its own.
TEST(DynamicTypeInfo, TheLibraryFileIsHeldWhileTheProcessRunsAndLeftoversOfEarlierOnesGo) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        {
          testing_support::TScratchFolder tmp;
          ::setenv("TMPDIR", tmp.Path().c_str(), 1);
          CheckTheLibraryFileOfAFreshProcess();
        }
        std::exit(::testing::Test::HasFailure() ? 1 : 0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace qv
