// The root classes the program's objects derive from: TPersistent (assign
// from another object) and TComponent (owned objects with a name and a Tag,
// freed by their owner, told when a component they refer to goes away).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quirn {

class TPersistent {
public:
    virtual ~TPersistent() = default;
    // Copies from source; the default asks the source to AssignTo this.
    virtual void Assign(const TPersistent& source);
    virtual const char* ClassName() const { return "TPersistent"; }

protected:
    // Raises EConvertError: the two classes cannot be assigned.
    virtual void AssignTo(TPersistent& dest) const;
    void AssignError(const TPersistent* source) const;
};

enum class TOperation { opInsert, opRemove };

class TComponent : public TPersistent {
public:
    explicit TComponent(TComponent* owner);
    ~TComponent() override;
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    // Creates a component owned by this one; it lives until this one is freed.
    template <class T, class... Args>
    T& Make(Args&&... args) {
        auto component = std::make_unique<T>(this, std::forward<Args>(args)...);
        T& ref = *component;
        Adopt(std::move(component));
        return ref;
    }

    TComponent* Owner() const { return FOwner; }
    const std::string& Name() const { return FName; }
    void SetName(const std::string& name) { FName = name; }
    std::intptr_t Tag() const { return FTag; }
    void SetTag(std::intptr_t tag) { FTag = tag; }

    // The owned components, in the order they were made.
    int ComponentCount() const { return static_cast<int>(FComponents.size()); }
    TComponent* Components(int index) const { return FComponents[static_cast<std::size_t>(index)].get(); }

    // Asks for a Notification(component, opRemove) when component is freed.
    void FreeNotification(TComponent* component);
    void RemoveFreeNotification(TComponent* component);
    // The end of loading: the form description has set every property of
    // this component (a form calls it for its components before OnCreate).
    virtual void Loaded() {}
    const char* ClassName() const override { return "TComponent"; }

protected:
    virtual void Notification(TComponent* component, TOperation operation);
    // Called first thing in the destructor of the most derived class that
    // needs its own state while notifications run; safe to call twice.
    void Destroying();

private:
    void Adopt(std::unique_ptr<TComponent> component);
    TComponent* FOwner;
    std::string FName;
    std::intptr_t FTag = 0;
    std::vector<std::unique_ptr<TComponent>> FComponents;
    std::vector<TComponent*> FFreeNotifies;
    bool FDestroying = false;
};

}  // namespace quirn
