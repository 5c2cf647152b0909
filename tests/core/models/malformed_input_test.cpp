// Every value of a valid sample, replaced by each kind of JSON value or taken away: the reader
// either reads a record or fails with a JsonReadError, never with anything else.

#include "core/models/auth.h"
#include "core/models/device.h"
#include "core/models/message_actions.h"
#include "core/models/outbox.h"
#include "core/models/rule.h"
#include "core/models/server_event.h"

#include "message_fixture.h"
#include "record_checks.h"

#include <gtest/gtest.h>
#include <functional>
#include <string>
#include <vector>

namespace qp {
namespace {

using testing::parse;

// Walks the value depth first and lists the place of every member and element, containers
// included. The root is left out because it has no parent to be removed from. For {"a":[1]} the
// result is /a and /a/0.
void collectPointers(const Json& value, const Json::json_pointer& at,
                     std::vector<Json::json_pointer>& out) {
  if (!at.empty()) out.push_back(at);
  if (value.is_object()) {
    for (const auto& [key, member] : value.items()) collectPointers(member, at / key, out);
  } else if (value.is_array()) {
    for (std::size_t i = 0; i < value.size(); ++i) collectPointers(value[i], at / i, out);
  }
}

// Covers each JSON type along with values at the edge of a range: 1e300 is far beyond any integer
// type, 2 to the power 63 is one more than the largest qint64, and the date text has a valid shape
// but a month 13.
const Json kReplacements[] = {nullptr,
                              true,
                              0,
                              -1,
                              3.5,
                              1e300,
                              Json(std::uint64_t(1) << 63),
                              "",
                              "x",
                              "2024-13-45T99:99:99Z",
                              Json::array(),
                              Json::array({1, "a"}),
                              Json::object(),
                              Json{{"type", "hello"}}};

// Each place in the sample is tried once per replacement and once removed, so with 14 replacements
// a sample with 10 places gives 150 reads. Every read must succeed or throw JsonReadError.
void expectOnlyReadErrors(const char* name, const Json& sample,
                          const std::function<void(const Json&)>& read) {
  std::vector<Json::json_pointer> pointers;
  collectPointers(sample, Json::json_pointer(), pointers);
  // Without places the loops below would test nothing.
  ASSERT_FALSE(pointers.empty());
  std::size_t failures = 0, reads = 0;
  // JsonReadError has to be caught before std::exception, its base; in the other order each
  // expected refusal would be reported as a failure. The lambda records the problem and returns,
  // so the remaining mutations still run.
  const auto attempt = [&](const Json& mutated, const std::string& what) {
    try {
      read(mutated);
      ++reads;
    } catch (const JsonReadError&) {
      ++failures;
    } catch (const std::exception& e) {
      ADD_FAILURE() << name << " " << what << ": " << e.what();
    }
  };
  for (const auto& pointer : pointers) {
    for (const Json& replacement : kReplacements) {
      // A fresh copy each time, so exactly one place differs from the valid sample.
      Json mutated = sample;
      mutated[pointer] = replacement;
      attempt(mutated, pointer.to_string() + " = " + replacement.dump());
    }
    Json removed = sample;
    // A reference into the copy, so the erase below changes the value that is then read.
    Json& parent = removed[pointer.parent_pointer()];
    if (parent.is_object()) {
      parent.erase(pointer.back());
    } else {
      // Arrays are erased by position, so the last part of the pointer, a text such as "1", has to
      // be turned into a number first.
      parent.erase(std::stoul(pointer.back()));
    }
    attempt(removed, pointer.to_string() + " removed");
  }
  // Both counts must be above zero. A reader that refuses everything, or one that accepts
  // everything, would otherwise pass unnoticed.
  EXPECT_GT(failures, 0u) << name;
  EXPECT_GT(reads, 0u) << name;
}

template <class T>
std::function<void(const Json&)> reader() {
  // The record is thrown away, since only the way the read ends is of interest.
  return [](const Json& json) { T::fromJson(json); };
}

TEST(MalformedInputTest, RecordsFailOnlyWithReadErrors) {
  const Timestamp t = testing::kNow;
  // The samples fill their lists and many optional fields, because a list element or nested record
  // can be mutated only if it is there.
  const ComposeInput draft{.accountId = u"a"_qs,
                           .to = {{u"Ann"_qs, u"a@x"_qs}},
                           .subject = u"s"_qs,
                           .attachmentIds = {u"u1"_qs},
                           .sendAt = t};
  const OutboxItem item{.id = u"o"_qs,
                        .accountId = u"a"_qs,
                        .status = OutboxStatus::failed,
                        .sendAt = t,
                        .sentAt = t,
                        .error = u"e"_qs,
                        .cc = {{std::nullopt, u"c@x"_qs}},
                        .subject = u"s"_qs,
                        .createdAt = t};
  const Rule rule{u"r"_qs,
                  u"n"_qs,
                  true,
                  u"a"_qs,
                  RuleMatch::all,
                  {{RuleField::from, RuleOp::contains, u"v"_qs}},
                  {{u"t"_qs}, true, false, true, false},
                  1,
                  t};

  expectOnlyReadErrors("Rule", rule.toJson(), reader<Rule>());
  expectOnlyReadErrors("ComposeInput", draft.toJson(), reader<ComposeInput>());
  // Nests the two records above, so their fields are mutated again one level deeper.
  expectOnlyReadErrors("CancelledSend", CancelledSend{item, draft}.toJson(),
                       reader<CancelledSend>());
  expectOnlyReadErrors("Upload", Upload{u"u"_qs, u"f"_qs, u"m"_qs, 3}.toJson(), reader<Upload>());
  expectOnlyReadErrors("AuthResult", AuthResult{u"tok"_qs, User{u"u"_qs, u"ann"_qs, t}}.toJson(),
                       reader<AuthResult>());
  expectOnlyReadErrors("AuthStatus",
                       AuthStatus{true, false, u"1"_qs, {MailProvider::gmail}}.toJson(),
                       reader<AuthStatus>());
  expectOnlyReadErrors("Session",
                       Session{u"s"_qs, u"d"_qs, DevicePlatform::web, t, t, true}.toJson(),
                       reader<Session>());
  expectOnlyReadErrors(
      "ActionResult",
      ActionResult{u"m"_qs, false, ActionError{u"c"_qs, u"m"_qs}, testing::message(u"m"_qs)}
          .toJson(),
      reader<ActionResult>());
}

TEST(MalformedInputTest, EventFramesFailOnlyWithReadErrors) {
  const auto readFrame = [](const Json& json) { ServerEvent::fromJson(json); };
  // The frames differ in type and in the shape of data, so replacing type also pairs one kind of
  // event with data meant for another.
  const Json frames[] = {
      parse(R"({"type":"hello","data":{"serverVersion":"1"}})"),
      Json{{"type", "message.updated"},
           {"data", {{"message", testing::message(u"m"_qs).toJson()}}}},
      parse(R"({"type":"messages.changed","data":{"ids":["a","b"]}})"),
      parse(R"({"type":"tag.deleted","data":{"id":"t"}})"),
      Json{{"type", "outbox.updated"},
           {"data",
            {{"item",
              OutboxItem{.id = u"o"_qs, .accountId = u"a"_qs, .subject = u"s"_qs}.toJson()}}}},
  };
  // The text from dump is a temporary that lives until the end of this statement, so the pointer
  // stays valid during the call but must not be stored.
  for (const Json& frame : frames) expectOnlyReadErrors(frame.dump().c_str(), frame, readFrame);
}

}  // namespace
}  // namespace qp
