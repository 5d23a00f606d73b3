#include "platform/reflect/component.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/reflect/published.h"
#include "platform/rtl/exceptions.h"

namespace qv {
namespace {

using Log = std::vector<std::string>;

// Writes its destruction and every notification about another component to a log. It
// joins its owner once named and constructed, so that the insertion is logged by name.
class Probe : public TComponent {
public:
  Probe(TComponent* owner, const std::string& name, Log& log, bool call_inherited = true)
      : tag_(name), log_(log), call_inherited_(call_inherited) {
    SetName(name);
    if (owner) owner->InsertComponent(this);
  }
  ~Probe() override { log_.push_back("~" + tag_); }

protected:
  void Notification(TComponent* component, TOperation operation) override {
    if (component != this) log_.push_back(tag_ + (operation == opInsert ? " +" : " -") + component->Name());
    if (call_inherited_) TComponent::Notification(component, operation);
  }

private:
  std::string tag_;
  Log& log_;
  bool call_inherited_;
};

TEST(Component, OwnerFreesItsComponentsLastInsertedFirst) {
  Log log;
  auto form = std::make_unique<Probe>(nullptr, "form", log);
  for (const char* name : {"a", "b", "c"}) new Probe(form.get(), name, log);
  EXPECT_EQ(log, (Log{"form +a", "form +b", "a +b", "form +c", "b +c", "a +c"}));
  ASSERT_EQ(form->ComponentCount(), 3);
  EXPECT_EQ(form->Components(2)->Name(), "c");
  EXPECT_EQ(form->FindComponent("B"), form->Components(1));
  log.clear();
  form.reset();
  EXPECT_EQ(log, (Log{"~form", "~c", "~b", "~a"}));
}

TEST(Component, ComponentDeletedFirstLeavesItsOwner) {
  Log log;
  auto form = std::make_unique<Probe>(nullptr, "form", log);
  for (const char* name : {"a", "b", "c"}) new Probe(form.get(), name, log);
  log.clear();
  delete form->FindComponent("b");
  EXPECT_EQ(log, (Log{"~b", "form -b", "c -b", "a -b"}));
  EXPECT_EQ(form->ComponentCount(), 2);
  EXPECT_EQ(form->FindComponent("b"), nullptr);
  log.clear();
  form.reset();
  EXPECT_EQ(log, (Log{"~form", "~c", "~a"}));
}

TEST(Component, FreeNotificationFiresOnceOnEitherSide) {
  for (const bool call_inherited : {true, false}) {
    SCOPED_TRACE(call_inherited ? "observer calls the inherited Notification" : "observer does not");
    Log log;
    // The target goes with its owner.
    auto form = std::make_unique<Probe>(nullptr, "form", log);
    auto observer = std::make_unique<Probe>(nullptr, "observer", log, call_inherited);
    auto* target = new Probe(form.get(), "target", log);
    target->FreeNotification(observer.get());
    target->FreeNotification(observer.get());  // asking twice links once
    log.clear();
    form.reset();
    EXPECT_EQ(log, (Log{"~form", "~target", "observer -target"}));
    log.clear();
    observer.reset();  // must not reach the deleted target
    EXPECT_EQ(log, (Log{"~observer"}));

    // The observer goes first: the link works both ways and then is gone.
    form = std::make_unique<Probe>(nullptr, "form", log);
    observer = std::make_unique<Probe>(nullptr, "observer", log, call_inherited);
    target = new Probe(form.get(), "target", log);
    observer->FreeNotification(target);
    log.clear();
    observer.reset();
    EXPECT_EQ(log, (Log{"~observer", "target -observer"}));
    log.clear();
    form.reset();
    EXPECT_EQ(log, (Log{"~form", "~target"}));
  }
}

TEST(Component, RemovedFreeNotificationIsSilent) {
  Log log;
  auto observer = std::make_unique<Probe>(nullptr, "observer", log);
  auto target = std::make_unique<Probe>(nullptr, "target", log);
  target->FreeNotification(observer.get());
  target->RemoveFreeNotification(observer.get());
  log.clear();
  target.reset();
  EXPECT_EQ(log, (Log{"~target"}));
}

TEST(Component, SiblingsHearOfEachOtherThroughTheOwner) {
  Log log;
  auto form = std::make_unique<Probe>(nullptr, "form", log);
  new Probe(form.get(), "b", log);
  auto* a = new Probe(form.get(), "a", log);
  a->FreeNotification(form->FindComponent("b"));  // same owner: no link, the owner tells
  log.clear();
  form.reset();
  // a goes first and, having been asked about, is announced to b.
  EXPECT_EQ(log, (Log{"~form", "b -a", "~a", "~b"}));
}

// Deletes a component when told that it is leaving.
class Reaper : public TComponent {
public:
  Reaper(TComponent* owner, TComponent** victim) : TComponent(owner), victim_(victim) {}

protected:
  void Notification(TComponent* component, TOperation operation) override {
    TComponent::Notification(component, operation);
    if (operation == opRemove && *victim_ == component) {
      *victim_ = nullptr;
      delete component;
    }
  }

private:
  TComponent** victim_;
};

TEST(Component, ComponentDeletedWhileItsOwnerFreesItIsDeletedOnce) {
  TComponent* victim = nullptr;
  auto form = std::make_unique<TComponent>();
  new Reaper(form.get(), &victim);
  victim = new TComponent(form.get());
  victim->FreeNotification(form->Components(0));  // so that the owner announces its going
  form.reset();
  EXPECT_EQ(victim, nullptr);
}

TEST(Component, NamesAreIdentifiersUniqueWithinTheOwner) {
  const std::pair<const char*, bool> names[] = {
      {"Button1", true}, {"_private", true},   {"x9_", true},          {"", true},
      {"9lives", false}, {"two words", false}, {"dotted.name", false}, {"caf\xC3\xA9", false},
  };
  for (const auto& [name, valid] : names) {
    TComponent component;
    component.SetName("Before");
    try {
      component.SetName(name);
      EXPECT_TRUE(valid) << name;
      EXPECT_EQ(component.Name(), name);
    } catch (const EComponentError& e) {
      EXPECT_FALSE(valid) << name;
      EXPECT_EQ(e.Message(), std::string("\"") + name + "\" is not a valid component name");
      EXPECT_EQ(component.Name(), "Before");
    }
  }

  TComponent form;
  auto* edit = new TComponent(&form);
  edit->SetName("Edit1");
  auto* other = new TComponent(&form);
  new TComponent(&form);  // two unnamed components do not clash
  try {
    other->SetName("EDIT1");
    ADD_FAILURE() << "duplicate name accepted";
  } catch (const EComponentError& e) {
    EXPECT_EQ(e.Message(), "A component named EDIT1 already exists");
  }
  EXPECT_EQ(other->Name(), "");
  edit->SetName("edit1");  // its own name in another case
  EXPECT_EQ(form.FindComponent("EDIT1"), edit);

  auto loose = std::make_unique<TComponent>();
  loose->SetName("Edit1");  // components without an owner may share names
  EXPECT_THROW(form.InsertComponent(loose.get()), EComponentError);
  EXPECT_EQ(loose->Owner(), nullptr);
  edit->SetName("Renamed");
  form.InsertComponent(loose.release());
  EXPECT_EQ(form.ComponentCount(), 4);
}

TEST(Component, InsertAndRemoveHandOwnershipOver) {
  Log log;
  auto form1 = std::make_unique<Probe>(nullptr, "form1", log);
  auto form2 = std::make_unique<Probe>(nullptr, "form2", log);
  auto* a = new Probe(form1.get(), "a", log);
  log.clear();
  form2->InsertComponent(a);  // moves: one owner at a time
  EXPECT_EQ(log, (Log{"form1 -a", "form2 +a"}));
  EXPECT_EQ(form1->ComponentCount(), 0);
  EXPECT_EQ(a->Owner(), form2.get());

  EXPECT_THROW(a->InsertComponent(form2.get()), EComponentError);
  EXPECT_THROW(form2->InsertComponent(form2.get()), EComponentError);
  EXPECT_EQ(a->Owner(), form2.get());
  form1->RemoveComponent(a);  // not its component: nothing happens
  EXPECT_EQ(a->Owner(), form2.get());
  try {
    form2->Components(1);
    ADD_FAILURE() << "index 1 of one component";
  } catch (const EListError& e) {
    EXPECT_EQ(e.Message(), "List index out of bounds (1)");
  }

  form2->RemoveComponent(a);
  std::unique_ptr<Probe> kept(a);  // the caller owns it now
  log.clear();
  form1.reset();
  form2.reset();
  EXPECT_EQ(log, (Log{"~form1", "~form2"}));
  kept.reset();
  EXPECT_EQ(log.back(), "~a");
}

TEST(Component, PublishesNameAndTag) {
  TComponent owner;
  auto* first = new TComponent(&owner);
  auto* second = new TComponent(&owner);
  const TClassInfo& info = TComponent::StaticClassInfo();
  ASSERT_EQ(info.PropertyCount(), 2);
  EXPECT_EQ(info.Property(0).Name(), "Name");
  EXPECT_EQ(info.Property(1).Name(), "Tag");
  SetPropValue(*first, "name", Variant("Client"));
  SetPropValue(*first, "Tag", Variant(7));
  EXPECT_EQ(first->Name(), "Client");
  EXPECT_EQ(GetPropValue(*first, "Tag").lVal(), 7);
  EXPECT_EQ(GetPropValue(*second, "Tag").lVal(), 0);
  // Through the property, the name keeps its rules.
  try {
    SetPropValue(*second, "Name", Variant("client"));
    ADD_FAILURE() << "two components named Client";
  } catch (const EComponentError& e) {
    EXPECT_EQ(e.Message(), "A component named client already exists");
  }
  EXPECT_EQ(second->Name(), "");
}

}  // namespace
}  // namespace qv
