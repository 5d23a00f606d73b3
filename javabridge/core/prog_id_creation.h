#pragma once
// Creation of COM objects by ProgID for Java callers (COMIUnknown.qvCreateObject). The bridge
// resolves a ProgID itself before it asks the system: the script engine's names and the object
// model's names, under any of the program's historical prefixes, are looked for among the class
// factories of this library's own COM server; "java:" followed by a Java class name makes a COM
// object implemented by that Java class. Everything else is the system's lookup of the ProgID as
// given (a braced text is read as the class ID itself).

#include <jni.h>

#include <string>
#include <string_view>

#include "platform/com/com_ptr.h"
#include "platform/com/com_server.h"

namespace qv {

// The class factory of one Java class: an internal class of this library (never registered with
// the system), whose class ID is made when the factory is made. Its objects are TFakeComObjects
// over the wrapper that the class's buildInterface gives.
class TJavaClassFactory : public TComObjectFactory {
public:
  // `class_name` is the dotted Java class name.
  explicit TJavaClassFactory(std::string class_name);

  const std::string& JavaClassName() const { return class_name_; }

  // A new object of the Java class: a new instance made by its ()V constructor, linked to the
  // wrapper that its buildInterface gives so that the wrapper holds it. The calling thread is
  // attached to the VM for the call when it was not. Raises COMException "Invalid class name ",
  // "Unable to find zero param constructor in ", "Unable to find buildInterface method in "
  // (each followed by the class name), and when buildInterface gives no object.
  ComPtr<IUnknown> CreateComObject();

private:
  std::string class_name_;
};

// The object a Java class factory makes: an object of this library (it counts in the module's
// object count) that answers every QueryInterface through the wrapper it holds.
class TFakeComObject : public TComObject<IUnknown> {
public:
  explicit TFakeComObject(ComPtr<IUnknown> inner) : inner_(std::move(inner)) {}

  HRESULT QueryInterface(REFIID iid, void** object) override;

private:
  ComPtr<IUnknown> inner_;
};

// Walks the class factories of this library's COM server for the one whose ProgID is `prog_id`
// (any case); when several are, the last one walked.
class TClassSearcher {
public:
  explicit TClassSearcher(std::string prog_id) : prog_id_(std::move(prog_id)) {}
  // The factory found, or null.
  TComObjectFactory* Search(const TComServer& server = ComServer());

private:
  std::string prog_id_;
};

// The factory of the Java class `class_name` (dotted), made and kept on first use; the list is
// keyed without regard to case.
ComPtr<TJavaClassFactory> JavaClassFactory(std::string_view class_name);

// The in-process factory of `prog_id` (its class ID in *clsid), or only a class ID (*factory
// null). Raises EOleSysError for a ProgID the system does not know and for malformed braced
// text.
void ResolveProgID(std::string_view prog_id, ComPtr<TComObjectFactory>* factory, CLSID* clsid);

// A new object of the class `prog_id` names, as its IUnknown in *object. S_OK with an object;
// E_FAIL without one, and for every failure but one that an object described with error info
// (EOleException), whose code it keeps. *failure_text, when not null, gets the failure's
// description.
HRESULT CreateObjectByProgID(std::string_view prog_id, ComPtr<IUnknown>* object, std::string* failure_text = nullptr);

// The body of COMIUnknown.qvCreateObject: the stub (or the Java object) of the new object;
// raises EOleSysError with the failure's code.
jobject QvCreateObject(JNIEnv* env, jstring prog_id);

}  // namespace qv
