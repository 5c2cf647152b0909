#pragma once

// The plain-text body's pure rules: its normal and quoted blocks, and the links found in text.

#include <QList>
#include <QString>
#include <optional>

namespace qp {

struct TextBlock {
  bool quoted = false;
  QString text;  // its lines joined with line feeds
  bool operator==(const TextBlock&) const = default;
};

struct LinkSegment {
  QString text;
  std::optional<QString> address;  // none for plain text
  bool operator==(const LinkSegment&) const = default;
};

QList<TextBlock> textBlocks(const QString& text);

// Web, mail and bare e-mail links of a text, with the plain text around them, in order.
QList<LinkSegment> linkify(const QString& text);

}  // namespace qp
