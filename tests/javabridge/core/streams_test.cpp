// Streams across the bridge: a Java stream behind a COM stream (TWrapIStream) and a COM stream
// behind a Java stub (the natives of com.qvi.jni.IStream).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "javabridge/core/java_streams.h"
#include "javabridge/core/java_string.h"
#include "javabridge/core/java_stubs.h"
#include "javabridge/core/jni_env.h"
#include "platform/com/error_info.h"
#include "platform/com/stream.h"
#include "tests/javabridge/core/java_test_vm.h"

namespace qv {
namespace {

using test::BindBridgeNativesHere;
using test::TestClass;
using test::TestEnv;

// The two bytes C3 A4 are the UTF-8 form of one letter, so the text is 62 bytes but 61 characters.
// A count taken in characters anywhere on the way would show as 61 in the tests below.
const char kXml[] = "<?xml version=\"1.0\"?><grid name=\"M\xC3\xA4tter\"><col w=\"12\"/></grid>";

// Each case runs inside one JNI local frame. What must outlive a single call, such as the Java
// streams in held_, is kept by global references that the fixture deletes itself.
class Streams : public ::testing::Test {
protected:
  static void SetUpTestSuite() { BindBridgeNativesHere(); }

  void SetUp() override {
    env_ = TestEnv();
    // The frame lets a case leave its local references behind, since TearDown frees them all in
    // one go. Without it they would pile up on the test thread, which does not return to Java
    // between cases.
    ASSERT_EQ(env_->PushLocalFrame(64), JNI_OK);
    java_stream_class_ = TestClass("com/qvi/jnitest/JavaStream");
  }
  // A pending exception is looked for first because most JNI calls are not allowed while one is
  // pending. A case that expects a Java failure must therefore have cleared it by now.
  void TearDown() override {
    EXPECT_FALSE(env_->ExceptionCheck());
    // This reference is a global one, so popping the local frame would not free it.
    env_->DeleteGlobalRef(java_stream_class_);
    env_->PopLocalFrame(nullptr);
  }

  // A new Java stream holding `text`, kept alive by a global reference.
  jobject NewJavaStream(const std::string& text = "") {
    jstring java_text = StringToJava(env_, text);
    jobject made = env_->NewObject(java_stream_class_,
                                   env_->GetMethodID(java_stream_class_, "<init>", "(Ljava/lang/String;)V"), java_text);
    EXPECT_FALSE(env_->ExceptionCheck());
    jobject global = env_->NewGlobalRef(made);
    env_->DeleteLocalRef(made);
    env_->DeleteLocalRef(java_text);
    // The destructor deletes the reference, so callers must not. It runs after TearDown, and the
    // object stays usable for the whole body of the case.
    held_.push_back(global);
    return global;
  }

  // The COM stream a Java stream gives through its buildInterface.
  ComPtr<IStream> Built(jobject java_stream) {
    jmethodID build = env_->GetMethodID(java_stream_class_, "buildInterface", "()Lcom/qvi/jni/IStream;");
    jobject stub = env_->CallObjectMethod(java_stream, build);
    EXPECT_FALSE(env_->ExceptionCheck());
    ComPtr<IStream> stream;
    // The HRESULT is dropped, so a failed query shows as a null result. The pointer from
    // GetStubInterface lives until the end of this statement, while `stream` gets a reference of
    // its own and does not need the stub afterwards.
    GetStubInterface(env_, stub)->QueryInterface(IStream::kIID, stream.PutVoid());
    env_->DeleteLocalRef(stub);
    return stream;
  }

  // The field is looked up on java_stream_class_, so `object` must be an instance of that class. A
  // null `value` clears the field.
  void SetField(jobject object, const char* name, const char* signature, jobject value) {
    env_->SetObjectField(object, env_->GetFieldID(java_stream_class_, name, signature), value);
  }

  // Calls a static method of the Java stream class that takes a stream and perhaps one more
  // argument, and returns its text.
  std::string CallText(const char* method, const char* signature, jobject stream, jvalue extra = {}) {
    jmethodID id = env_->GetStaticMethodID(java_stream_class_, method, signature);
    // Two values are passed whatever the signature. The VM reads as many as the signature names,
    // so a method with one parameter, such as cloneAndRead, ignores `extra`.
    jvalue args[2] = {{.l = stream}, extra};
    auto text = static_cast<jstring>(env_->CallStaticObjectMethodA(java_stream_class_, id, args));
    EXPECT_FALSE(env_->ExceptionCheck()) << method;
    std::string result = StringFromJava(env_, text);
    env_->DeleteLocalRef(text);
    return result;
  }

  // Reads the content through the Java object itself and not through the COM stream, which makes
  // it an independent check of what a Write delivered.
  std::string JavaText(jobject java_stream) {
    auto text = static_cast<jstring>(
        env_->CallObjectMethod(java_stream, env_->GetMethodID(java_stream_class_, "text", "()Ljava/lang/String;")));
    EXPECT_FALSE(env_->ExceptionCheck());
    std::string result = StringFromJava(env_, text);
    env_->DeleteLocalRef(text);
    return result;
  }

  // Runs after the local frame is popped, which is fine because global references do not belong to
  // a frame.
  ~Streams() override {
    for (jobject held : held_) env_->DeleteGlobalRef(held);
  }

  JNIEnv* env_ = nullptr;
  jclass java_stream_class_ = nullptr;
  std::vector<jobject> held_;
};

TEST_F(Streams, XmlWrittenIntoAJavaStreamReadsBack) {
  jobject java_stream = NewJavaStream();
  const ComPtr<IStream> stream = Built(java_stream);
  ASSERT_TRUE(stream);
  const std::string xml = kXml;
  ULONG written = 0;
  ASSERT_EQ(stream->Write(xml.data(), static_cast<ULONG>(xml.size()), &written), S_OK);
  EXPECT_EQ(written, xml.size());
  EXPECT_EQ(JavaText(java_stream), xml);

  // Out values start with a wrong number here and below (0, 99, 77), so a call that answers S_OK
  // without storing its result fails the comparison that follows.
  ULARGE_INTEGER end = 0;
  ASSERT_EQ(stream->Seek(0, STREAM_SEEK_END, &end), S_OK);
  EXPECT_EQ(end, xml.size());
  STATSTG stat;
  stat.cbSize = 99;
  ASSERT_EQ(stream->Stat(&stat, STATFLAG_NONAME), S_OK);
  EXPECT_EQ(stat.cbSize, xml.size());
  EXPECT_EQ(stat.type, STGTY_STREAM);

  ULARGE_INTEGER start = 77;
  ASSERT_EQ(stream->Seek(0, STREAM_SEEK_SET, &start), S_OK);
  EXPECT_EQ(start, 0u);
  // A failing seek answers the Java method's HRESULT.
  EXPECT_EQ(stream->Seek(-1, STREAM_SEEK_SET, nullptr), static_cast<HRESULT>(0x80030001));
  // The position was set to 0 above, and the refused seek to -1 must not have disturbed the
  // stream: all 62 bytes come back.
  EXPECT_EQ(ReadAllBytes(stream.Get()), std::vector<std::uint8_t>(xml.begin(), xml.end()));
}

// A Java object that offers the smaller interface must not be presented as the larger one, or
// callers would go on to Seek or Stat a stream that has neither.
TEST_F(Streams, ASequentialJavaStreamIsASequentialStreamOnly) {
  jclass sequential_class = env_->FindClass("com/qvi/jnitest/JavaSequentialStream");
  ASSERT_NE(sequential_class, nullptr);
  jobject java_stream =
      env_->NewGlobalRef(env_->NewObject(sequential_class, env_->GetMethodID(sequential_class, "<init>", "()V")));
  ASSERT_FALSE(env_->ExceptionCheck());
  held_.push_back(java_stream);
  jobject stub = env_->CallObjectMethod(
      java_stream, env_->GetMethodID(sequential_class, "buildInterface", "()Lcom/qvi/jni/ISequentialStream;"));
  ASSERT_FALSE(env_->ExceptionCheck());
  ComPtr<ISequentialStream> stream;
  GetStubInterface(env_, stub)->QueryInterface(ISequentialStream::kIID, stream.PutVoid());
  ASSERT_TRUE(stream);
  ComPtr<IStream> not_a_stream;
  EXPECT_EQ(stream->QueryInterface(IStream::kIID, not_a_stream.PutVoid()), E_NOINTERFACE);

  const std::string xml = kXml;
  ULONG written = 0;
  EXPECT_EQ(stream->Write(xml.data(), static_cast<ULONG>(xml.size()), &written), S_OK);
  EXPECT_EQ(written, xml.size());
  char buffer[4];
  ULONG read = 9;
  // Nothing is left to read, which this stream reports as S_FALSE with a count of 0. The 9 set
  // beforehand proves that the count is stored on this path too.
  EXPECT_EQ(stream->Read(buffer, sizeof buffer, &read), S_FALSE);
  EXPECT_EQ(read, 0u);
  auto bytes = static_cast<jbyteArray>(
      env_->CallObjectMethod(java_stream, env_->GetMethodID(sequential_class, "bytes", "()[B")));
  ASSERT_FALSE(env_->ExceptionCheck());
  // The string is sized first because GetByteArrayRegion copies into memory the caller provides.
  // Comparing bytes avoids any character conversion.
  std::string got(static_cast<std::size_t>(env_->GetArrayLength(bytes)), '\0');
  env_->GetByteArrayRegion(bytes, 0, static_cast<jsize>(got.size()), reinterpret_cast<jbyte*>(got.data()));
  EXPECT_EQ(got, xml);
}

// The count a Java read returns is not taken as it stands. It is brought into the range from 0 to
// the size asked for, so with 4 bytes asked for, -1 becomes 0 and 100 becomes 4.
TEST_F(Streams, AJavaReadReportsNoMoreThanItWasAskedFor) {
  const struct {
    const char* name;
    jint reported;
    ULONG read;
  } cases[] = {
      {"the end (-1)", -1, 0},
      {"more than asked", 100, 4},
      {"what it gave", 4, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    jobject java_stream = NewJavaStream("abcdefgh");
    jclass integer = env_->FindClass("java/lang/Integer");
    jobject reported = env_->CallStaticObjectMethod(
        integer, env_->GetStaticMethodID(integer, "valueOf", "(I)Ljava/lang/Integer;"), c.reported);
    ASSERT_FALSE(env_->ExceptionCheck());
    SetField(java_stream, "reportedCount", "Ljava/lang/Integer;", reported);
    const ComPtr<IStream> stream = Built(java_stream);
    char buffer[12];
    // The buffer is larger than the request and filled with a marker, so bytes written past the
    // fourth, or written when the count is 0, become visible.
    std::memset(buffer, '#', sizeof buffer);
    ULONG read = 99;
    EXPECT_EQ(stream->Read(buffer, 4, &read), S_OK);
    EXPECT_EQ(read, c.read);
    // The first c.read letters of "abcd" are followed by untouched markers: twelve '#' for a count
    // of 0, "abcd" and eight '#' for a count of 4.
    EXPECT_EQ(std::string(buffer, sizeof buffer), std::string("abcd", c.read) + std::string(12 - c.read, '#'));
  }
}

TEST_F(Streams, AJavaExceptionInAStreamMemberFailsWithItsMessageAndStaysInJava) {
  jobject java_stream = NewJavaStream("abc");
  jstring failure = StringToJava(env_, "boom");
  SetField(java_stream, "failure", "Ljava/lang/String;", failure);
  const ComPtr<IStream> stream = Built(java_stream);
  char buffer[4];
  ULONG read = 0;
  EXPECT_EQ(stream->Read(buffer, sizeof buffer, &read), E_FAIL);
  // The wrapper has to clear the exception before it returns, since its COM caller knows nothing
  // of Java and the next JNI call would run with the exception still pending.
  EXPECT_FALSE(env_->ExceptionCheck());
  ComPtr<IErrorInfo> info;
  // The message travels apart from the HRESULT, in the error object of the calling thread. The
  // check is an ASSERT because `info` is used right after it.
  ASSERT_EQ(GetErrorInfo(0, info.Put()), S_OK);
  std::string description;
  info->GetDescription(&description);
  EXPECT_EQ(description, "boom");
}

TEST_F(Streams, CloneOfAJavaStreamGivesTheStreamItStored) {
  std::vector<std::uint8_t> bytes = {'m', 'e', 'm'};
  ComPtr<IStream> memory;
  ASSERT_EQ(CreateMemoryStream(bytes, memory.Put()), S_OK);
  jobject java_stream = NewJavaStream();
  jobject memory_stub = IStreamToJava(env_, memory.Get());
  SetField(java_stream, "cloneAnswer", "Lcom/qvi/jni/IStream;", memory_stub);
  const ComPtr<IStream> stream = Built(java_stream);
  ComPtr<IStream> clone;
  EXPECT_EQ(stream->Clone(clone.Put()), S_OK);
  // The pointers are equal, so the stub stored by the Java side is unwrapped to the object behind
  // it and not wrapped a second time.
  EXPECT_EQ(clone.Get(), memory.Get());

  // A Java clone_ that stores null gives a nil stream and its own HRESULT.
  SetField(java_stream, "cloneAnswer", "Lcom/qvi/jni/IStream;", nullptr);
  env_->SetIntField(java_stream, env_->GetFieldID(java_stream_class_, "cloneResult", "I"),
                    static_cast<jint>(E_NOTIMPL));
  ComPtr<IStream> none;
  EXPECT_EQ(stream->Clone(none.Put()), E_NOTIMPL);
  EXPECT_EQ(none.Get(), nullptr);
}

TEST_F(Streams, AComStreamServesJavaThroughItsStub) {
  ComPtr<IStream> memory;
  ASSERT_EQ(CreateMemoryStream({}, memory.Put()), S_OK);
  jobject stub = IStreamToJava(env_, memory.Get());
  const std::string xml = kXml;
  jvalue text{.l = StringToJava(env_, xml)};
  const std::string n = std::to_string(xml.size());
  // With 62 bytes the answer begins "write 0 62; end 0 62; stat 0 62; start 0; read 0 62",
  // followed by the text itself.
  EXPECT_EQ(CallText("roundTrip", "(Lcom/qvi/jni/IStream;Ljava/lang/String;)Ljava/lang/String;", stub, text),
            "write 0 " + n + "; end 0 " + n + "; stat 0 " + n + "; start 0; read 0 " + n + " " + xml);
  // Java has moved the shared position by reading, so it goes back to 0 before the native side
  // reads the same stream.
  memory->Seek(0, STREAM_SEEK_SET, nullptr);
  EXPECT_EQ(ReadAllBytes(memory.Get()), std::vector<std::uint8_t>(xml.begin(), xml.end()));
}

TEST_F(Streams, ACopyFromAComStreamIntoAJavaStreamWrapsTheJavaStream) {
  const std::string xml = kXml;
  ComPtr<IStream> memory;
  ASSERT_EQ(CreateMemoryStream(std::vector<std::uint8_t>(xml.begin(), xml.end()), memory.Put()), S_OK);
  jobject stub = IStreamToJava(env_, memory.Get());
  const std::string n = std::to_string(xml.size());
  // The copy asks for 72 bytes from a source that holds 62. It ends where the source ends, and
  // both counts in the answer are 62.
  EXPECT_EQ(CallText("copyIntoJava", "(Lcom/qvi/jni/IStream;J)Ljava/lang/String;", stub,
                     jvalue{.j = static_cast<jlong>(xml.size() + 10)}),
            "copy 0 " + n + " " + n + " " + xml);
}

TEST_F(Streams, ACountLargerThanTheArrayIsRefused) {
  ComPtr<IStream> memory;
  ASSERT_EQ(CreateMemoryStream(std::vector<std::uint8_t>(32, 'x'), memory.Put()), S_OK);
  jobject stub = IStreamToJava(env_, memory.Get());
  for (const bool write : {false, true}) {
    SCOPED_TRACE(write ? "write" : "read");
    const std::string answer =
        CallText("oversized", "(Lcom/qvi/jni/IStream;Z)Ljava/lang/String;", stub, jvalue{.z = write});
    // The first 23 characters are the exception's name and the code of E_INVALIDARG. The message
    // after them is left open.
    EXPECT_EQ(answer.substr(0, 23), "COMException 0x80070057") << answer;
    // The count is still -1, so the refused call stored nothing in it.
    EXPECT_NE(answer.find("; count -1"), std::string::npos) << answer;
  }
  // The stream was not touched.
  STATSTG stat;
  memory->Stat(&stat, STATFLAG_NONAME);
  EXPECT_EQ(stat.cbSize, 32u);
  // Starting at 1 proves that Seek stored the position. A position of 0 shows that the refused
  // read consumed nothing, as the size of 32 shows that the refused write added nothing.
  ULARGE_INTEGER position = 1;
  memory->Seek(0, STREAM_SEEK_CUR, &position);
  EXPECT_EQ(position, 0u);
}

TEST_F(Streams, CloneOfAStubGivesAStubOfTheCloneAndNullGivesNone) {
  const std::vector<std::uint8_t> bytes = {'a', 'b', 'c'};
  ComPtr<IStream> memory;
  ASSERT_EQ(CreateMemoryStream(bytes, memory.Put()), S_OK);
  // The original stands at 1 when it is cloned. The clone starts from that same position, which is
  // why Java reads "bc" and not "abc".
  memory->Seek(1, STREAM_SEEK_SET, nullptr);
  jobject stub = IStreamToJava(env_, memory.Get());
  EXPECT_EQ(CallText("cloneAndRead", "(Lcom/qvi/jni/IStream;)Ljava/lang/String;", stub), "clone 0 IStream bc");
  EXPECT_EQ(IStreamToJava(env_, nullptr), nullptr);
}

TEST_F(Streams, AStubAfterCreateInterfaceStandsForNothing) {
  ComPtr<IStream> memory;
  ASSERT_EQ(CreateMemoryStream({'a'}, memory.Put()), S_OK);
  jobject stub = IStreamToJava(env_, memory.Get());
  const std::string answer = CallText("readAfterCreateInterface", "(Lcom/qvi/jni/IStream;)Ljava/lang/String;", stub);
  EXPECT_EQ(answer.substr(0, 12), "COMException") << answer;
  // A handle of 0 stands for no object. The stub has given up its handle, and using it afterwards
  // raises a COMException in Java.
  EXPECT_EQ(env_->GetIntField(stub, StubIds().intf), 0);
}

}  // namespace
}  // namespace qv
