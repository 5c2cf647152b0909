/*
 * Describes holders as constant handles and makes their elements on request. A handle keeps a
 * name, a recipe and a lifetime, while values live in the element, so one handle can serve several
 * scopes. For a single holder, createElement asks the scope for an override under the handle's
 * address and otherwise uses the handle's own recipe. Calling a family with an argument gives a
 * Member, which stands for family plus argument and gets its element from the family's createFor.
 */
#pragma once

// The kinds of holders. Each is a global constant whose address is its identity:
//
//   inline const qp::state::Provider<int> answerProvider{"answerProvider",
//                                                         [](qp::state::Ref&) { return 42; }};
//   inline const qp::state::AsyncNotifierProvider<AccountsController> accountsProvider{
//       "accountsProvider"};
//   inline const qp::state::AsyncNotifierFamily<MessageListController, MessageQuery>
//       messageListProvider{"messageListProvider"};            // one member per query
//   scope.read(messageListProvider(query));

#include "platform/state/elements.h"

#include <QHash>

#include <any>
#include <functional>
#include <memory>

namespace qp::state {

// A value or a build put in place of a holder's own when the scope is created.
struct Override {
  const void* id;
  // Must hold exactly the Build or Make type of the handle, because overridden() casts it back to
  // that type.
  std::any recipe;
};

namespace detail {

const std::any* findOverride(Scope& scope, const void* id);

// Runs when the element is created, so the recipe is chosen once and not at each build.
// std::any_cast accepts the exact type only and throws std::bad_any_cast otherwise.
template <class Recipe>
Recipe overridden(Scope& scope, const void* id, const Recipe& own) {
  if (const std::any* o = findOverride(scope, id)) return std::any_cast<Recipe>(*o);
  return own;
}

// What the scope asks of every holder handle.
template <class Derived>
struct Handle {
  // Gives the same address that the handle passes as `this` in its overrides and in createElement.
  // A copy of a handle has another address and so is another holder.
  const void* id() const { return static_cast<const Derived*>(this); }
  // Null marks a holder without argument; the scope's key comparison matches null only with null.
  const ArgBase* arg() const { return nullptr; }
  std::size_t argHash() const { return 0; }
};

// One member of a family: the family plus its argument.
template <class Family, class A>
class Member {
 public:
  using Value = typename Family::Value;
  using ElementType = typename Family::ElementType;

  // The using declaration adds the global qHash overloads to those found in the argument's own
  // namespace. Arguments that compare equal must hash equally, or one argument would get two
  // elements.
  Member(const Family* family, A arg) : family_(family), arg_(std::move(arg)) {
    using ::qHash;
    hash_ = qHash(arg_.value, 0);
  }
  const void* id() const { return family_; }
  const ArgBase* arg() const { return &arg_; }
  std::size_t argHash() const { return hash_; }
  const char* name() const { return family_->name(); }
  const A& argument() const { return arg_.value; }

  // The element gets its own clone because a Member is often a temporary, while the scope's key
  // points at the element's argument for as long as the entry exists. Both fields must be set
  // before Scope::insert, which reads them for the key.
  std::shared_ptr<ElementType> createElement(Scope& scope) const {
    auto e = family_->createFor(scope, arg_.value);
    e->arg = arg_.clone();
    e->argHash = hash_;
    return e;
  }

 private:
  // Not owned: the family must outlive its members.
  const Family* family_;
  ArgOf<A> arg_;
  std::size_t hash_ = 0;
};

}  // namespace detail

// Being [[noreturn]], it lets the placeholder build in Provider compile without returning a T.
[[noreturn]] void throwMustBeOverridden();

// A computed value: build(ref) may watch other holders and may throw.
template <class T>
class Provider : public detail::Handle<Provider<T>> {
 public:
  using Value = T;
  using ElementType = detail::ComputedElement<T>;
  using Build = std::function<T(Ref&)>;

  // With KeepAlive the element stays when nobody uses it any more; the scope's check for unused
  // elements passes over it.
  Provider(const char* name, Build build, Lifetime lifetime = Lifetime::KeepAlive)
      : name_(name), build_(std::move(build)), lifetime_(lifetime) {}
  // A holder that the entry point must supply; reading it otherwise fails with
  // "Overridden in main()".
  explicit Provider(const char* name, Lifetime lifetime = Lifetime::KeepAlive)
      : Provider(
            name, [](Ref&) -> T { throwMustBeOverridden(); }, lifetime) {}

  Override overrideWithValue(T value) const {
    // Wrapped in Build explicitly: a bare lambda would sit in the std::any under its own type, and
    // the cast in overridden() would fail.
    return {this, Build([value](Ref&) { return value; })};
  }
  Override overrideWith(Build build) const { return {this, std::move(build)}; }

  const char* name() const { return name_; }
  std::shared_ptr<ElementType> createElement(Scope& scope) const {
    return std::make_shared<ElementType>(scope, this, name_, lifetime_,
                                         detail::overridden(scope, this, build_));
  }

 private:
  // Kept as a pointer, so the text must outlive the handle, as a string literal does.
  const char* name_;
  Build build_;
  Lifetime lifetime_;
};

template <class N>
class NotifierProvider : public detail::Handle<NotifierProvider<N>> {
 public:
  using Value = typename N::StateType;
  using ElementType = detail::NotifierElement<N>;
  using Make = std::function<std::shared_ptr<N>()>;

  // Needs an N that can be made without arguments; the constructor taking a Make has no such need.
  explicit NotifierProvider(const char* name, Lifetime lifetime = Lifetime::KeepAlive)
      : NotifierProvider(
            name, [] { return std::make_shared<N>(); }, lifetime) {}
  NotifierProvider(const char* name, Make make, Lifetime lifetime = Lifetime::KeepAlive)
      : name_(name), make_(std::move(make)), lifetime_(lifetime) {}

  // Replaces how the notifier is made, not its state: build() of the substitute still gives the
  // first state.
  Override overrideWith(Make make) const { return {this, std::move(make)}; }

  const char* name() const { return name_; }
  std::shared_ptr<ElementType> createElement(Scope& scope) const {
    return std::make_shared<ElementType>(scope, this, name_, lifetime_,
                                         detail::overridden(scope, this, make_));
  }

 private:
  const char* name_;
  Make make_;
  Lifetime lifetime_;
};

// N::StateType is an AsyncValue here, so a build() that throws reaches readers as a failure value,
// not as the element's stored error.
template <class N>
class AsyncNotifierProvider : public detail::Handle<AsyncNotifierProvider<N>> {
 public:
  using Value = typename N::StateType;
  using ElementType = detail::AsyncNotifierElement<N>;
  using Make = std::function<std::shared_ptr<N>()>;

  explicit AsyncNotifierProvider(const char* name, Lifetime lifetime = Lifetime::KeepAlive)
      : AsyncNotifierProvider(
            name, [] { return std::make_shared<N>(); }, lifetime) {}
  AsyncNotifierProvider(const char* name, Make make, Lifetime lifetime = Lifetime::KeepAlive)
      : name_(name), make_(std::move(make)), lifetime_(lifetime) {}

  Override overrideWith(Make make) const { return {this, std::move(make)}; }

  const char* name() const { return name_; }
  std::shared_ptr<ElementType> createElement(Scope& scope) const {
    return std::make_shared<ElementType>(scope, this, name_, lifetime_,
                                         detail::overridden(scope, this, make_));
  }

 private:
  const char* name_;
  Make make_;
  Lifetime lifetime_;
};

// Loading until the build's emitter gives a first value; then every value it emits.
template <class T>
class StreamProvider : public detail::Handle<StreamProvider<T>> {
 public:
  using Value = AsyncValue<T>;
  using ElementType = detail::AsyncNotifierElement<detail::StreamNotifier<T>>;
  using Build = std::function<void(Ref&, Emitter<T>)>;

  StreamProvider(const char* name, Build build, Lifetime lifetime = Lifetime::KeepAlive)
      : name_(name), build_(std::move(build)), lifetime_(lifetime) {}

  Override overrideWith(Build build) const { return {this, std::move(build)}; }

  const char* name() const { return name_; }
  std::shared_ptr<ElementType> createElement(Scope& scope) const {
    // The override replaces the stream's build function, not the notifier. It is looked up once,
    // and each build then makes a new StreamNotifier around that same function.
    auto build = detail::overridden(scope, this, build_);
    return std::make_shared<ElementType>(scope, this, name_, lifetime_, [build] {
      return std::make_shared<detail::StreamNotifier<T>>(build);
    });
  }

 private:
  const char* name_;
  Build build_;
  Lifetime lifetime_;
};

// Families: one member per argument (compared with == and hashed with qHash). Members are
// auto-disposed by default.
template <class T, class A>
class ProviderFamily {
 public:
  using Value = T;
  using ElementType = detail::ComputedElement<T>;
  using Build = std::function<T(Ref&, const A&)>;
  using Argument = A;

  // Each distinct argument gets its own element, so under KeepAlive members would pile up with
  // every new argument.
  ProviderFamily(const char* name, Build build, Lifetime lifetime = Lifetime::AutoDispose)
      : name_(name), build_(std::move(build)), lifetime_(lifetime) {}

  // Names the member without creating an element. Two calls with equal arguments give separate
  // Member objects but equal keys, and so lead to one element in a scope.
  detail::Member<ProviderFamily, A> operator()(A arg) const { return {this, std::move(arg)}; }
  const char* name() const { return name_; }
  // Binds the argument to give the one-parameter build that ComputedElement expects. Build and
  // argument are captured by copy, since the element can outlive the Member that asked for it. No
  // override is looked up here.
  std::shared_ptr<ElementType> createFor(Scope& scope, const A& arg) const {
    return std::make_shared<ElementType>(
        scope, this, name_, lifetime_, [build = build_, arg](Ref& ref) { return build(ref, arg); });
  }

 private:
  const char* name_;
  Build build_;
  Lifetime lifetime_;
};

// Element selects the synchronous or asynchronous element, and N has to fit it:
// AsyncNotifierElement needs N::ValueType, which Notifier does not have.
template <class N, class A, template <class> class Element>
class NotifierFamilyOf {
 public:
  using Value = typename N::StateType;
  using ElementType = Element<N>;
  using Make = std::function<std::shared_ptr<N>(const A&)>;
  using Argument = A;

  // Needs an N that can be made from the argument alone.
  explicit NotifierFamilyOf(const char* name, Lifetime lifetime = Lifetime::AutoDispose)
      : NotifierFamilyOf(
            name, [](const A& arg) { return std::make_shared<N>(arg); }, lifetime) {}
  NotifierFamilyOf(const char* name, Make make, Lifetime lifetime = Lifetime::AutoDispose)
      : name_(name), make_(std::move(make)), lifetime_(lifetime) {}

  detail::Member<NotifierFamilyOf, A> operator()(A arg) const { return {this, std::move(arg)}; }
  const char* name() const { return name_; }
  // The argument is bound into the Make, so each rebuild makes its new notifier for the same
  // argument.
  std::shared_ptr<ElementType> createFor(Scope& scope, const A& arg) const {
    return std::make_shared<ElementType>(scope, this, name_, lifetime_,
                                         [make = make_, arg] { return make(arg); });
  }

 private:
  const char* name_;
  Make make_;
  Lifetime lifetime_;
};

template <class N, class A>
using NotifierFamily = NotifierFamilyOf<N, A, detail::NotifierElement>;
template <class N, class A>
using AsyncNotifierFamily = NotifierFamilyOf<N, A, detail::AsyncNotifierElement>;

}  // namespace qp::state
