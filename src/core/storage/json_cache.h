#pragma once

#include "core/models/account.h"
#include "core/models/message.h"
#include "core/models/paged.h"
#include "core/models/tag.h"
#include "platform/async/future.h"

#include <QList>
#include <memory>
#include <optional>

namespace qp {

class InboxCacheFile;
class PreferencesStore;

// The offline copies of the account list, the tag list and the unified inbox's first page, so
// the first screen can show something before the server answers. An entry that cannot be read
// is logged and read as absent; it stays stored until the next write or clear replaces it. The
// accounts and tags live in the preferences store; the inbox page, far larger, in a file of its
// own beside it (an inbox page still under the old preferences key moves there when first read).
class JsonCache final {
 public:
  explicit JsonCache(std::shared_ptr<PreferencesStore> store);

  std::optional<QList<Account>> readAccounts() const;
  Future<void> writeAccounts(const QList<Account>& accounts) const;

  std::optional<QList<Tag>> readTags() const;
  Future<void> writeTags(const QList<Tag>& tags) const;

  std::optional<Paged<MessageSummary>> readInbox() const;
  Future<void> writeInbox(const Paged<MessageSummary>& page) const;

  // Removes the three copies; every other key stays.
  Future<void> clear() const;

 private:
  template <class Reader>
  auto read(const QString& key, Reader&& reader) const
      -> std::optional<std::invoke_result_t<Reader&, const Json&>>;
  Future<void> write(const QString& key, const Json& value) const;
  // The old place of the inbox page, emptied once it has moved.
  void forgetOldInbox() const;

  std::shared_ptr<PreferencesStore> store_;
  std::shared_ptr<InboxCacheFile> inbox_;
};

}  // namespace qp
