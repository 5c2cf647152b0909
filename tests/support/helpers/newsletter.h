/*
 * Builds the mail as one string in a single pass. The head opens two nested tables and leaves them
 * open, whole sections are appended as rows of the inner one until the size is reached, and the
 * footer closes both. Nothing is random, so equal arguments give equal text, which keeps tests and
 * measurements repeatable.
 */
#pragma once

// A newsletter as mailing tools write them, of about the size asked for: a full-width table
// around a 600 px one, sections of nested layout tables with inline styles, two products each
// with an image, a text link and a button, spacer rows, a table of contents linking to the
// sections, a hidden preheader and a footer. Shared by the body tests and the body benchmark.
//
//   const QString html = qp::test::newsletter(2 * 1024 * 1024);

#include <QString>

namespace qp::test {

struct NewsletterShape {
  bool blockedImages = true;  // images held back by the server, else live http(s) sources
  int contents = 5;           // links of the table of contents: sections 0, 40, 80...
};

// The size counts QString characters; the text is plain ASCII, so it is also the size in UTF-8
// bytes. The result is never shorter than targetChars and passes it by less than one section,
// unless head and footer alone are already longer: a target of 0 gives a mail without sections.
inline QString newsletter(qsizetype targetChars, NewsletterShape shape = {}) {
  using namespace Qt::Literals::StringLiterals;
  const QString font = u"font-family:Arial,Helvetica,sans-serif;"_s;
  const auto image = [&](const QString& name, int width, int height, const QString& alt) -> QString {
    const QString source = u"https://cdn.shop.example/img/"_s + name + u".jpg"_s;
    // Only the attribute's name differs between the two shapes. The blocked one is 16 characters
    // longer, so a section with its two images grows by 32, and the same target may need fewer
    // sections.
    return (shape.blockedImages ? u"<img data-zn-blocked-src=\""_s : u"<img src=\""_s) + source +
           u"\" width=\""_s + QString::number(width) + u"\" height=\""_s +
           QString::number(height) + u"\" alt=\""_s + alt +
           u"\" style=\"display:block;border:0;outline:none\">"_s;
  };
  QString html;
  // The slack leaves room for the head of a tiny mail and for a last section that runs past the
  // target, so that appending to a string of megabytes need not keep copying it.
  html.reserve(targetChars + 8192);
  html += u"<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Weekly picks</title>"
          u"<style>td{padding:0}a{color:#0066cc}@media(max-width:600px){.col{width:100%}}"
          u"</style></head><body style=\"margin:0;padding:0;background-color:#f2f2f2\">"
          u"<div style=\"display:none;font-size:1px;color:#f2f2f2\">This week: fresh picks and "
          u"offers inside.</div>"
          u"<table width=\"100%\" cellpadding=\"0\" cellspacing=\"0\" border=\"0\" "
          u"bgcolor=\"#f2f2f2\"><tr><td align=\"center\" style=\"padding:20px 0\">"
          u"<table class=\"wrap\" width=\"600\" cellpadding=\"0\" cellspacing=\"0\" border=\"0\" "
          u"bgcolor=\"#ffffff\" style=\"width:600px;background-color:#ffffff\">"_s;
  // The logo's link is also the anchor "top", which the footer's "Back to top" points to.
  html += u"<tr><td style=\"padding:24px 32px\"><a name=\"top\" href=\"https://shop.example/"
          u"?utm_source=news\">"_s +
          image(u"logo"_s, 160, 48, u"Shop Example"_s) +
          u"</a></td></tr><tr><td style=\""_s + font +
          u"font-size:13px;color:#555555;padding:0 32px 16px\">In this issue: "_s;
  for (int k = 0; k < shape.contents; ++k) {
    // For k = 2 this links "Part 3" to "#section-80". The target exists only if the mail grows
    // long enough to hold that section.
    html += u"<a href=\"#section-"_s + QString::number(40 * k) + u"\" style=\"color:#0066cc\">Part "_s +
            QString::number(k + 1) + u"</a> "_s;
  }
  html += u"</td></tr>"_s;
  // Made before the sections because the loop below counts its length towards the target. Its
  // closing tags match the two tables the head left open, so a change to one needs the same change
  // in the other.
  const QString footer =
      u"<tr><td style=\""_s + font +
      u"font-size:11px;line-height:16px;color:#888888;padding:24px 32px\" align=\"center\">"
      u"You receive this mail because you subscribed at shop.example. "
      u"<a href=\"https://shop.example/unsubscribe?u=8f3a\" style=\"color:#888888\">Unsubscribe"
      u"</a> &middot; <a href=\"#top\" style=\"color:#888888\">Back to top</a><br>"
      u"Shop Example Ltd, 1 Market Street, Exampletown</td></tr></table></td></tr></table>"
      u"</body></html>"_s;
  for (int section = 0; html.size() + footer.size() < targetChars; ++section) {
    // The number goes into the heading's id, which the table of contents links to, and into the
    // item names, which keeps these unique throughout the mail.
    const QString n = QString::number(section);
    html += u"<tr><td style=\"padding:24px 32px 8px\"><table width=\"100%\" cellpadding=\"0\" "
            u"cellspacing=\"0\" border=\"0\"><tr><td id=\"section-"_s + n + u"\" style=\""_s +
            font + u"font-size:22px;line-height:28px;font-weight:bold;color:#222222\">Section "_s +
            n + u": spring collection</td></tr></table>"
            u"<table width=\"100%\" cellpadding=\"0\" cellspacing=\"0\" border=\"0\"><tr>"_s;
    for (int column = 0; column < 2; ++column) {
      // Section 3 has the items "3-0" and "3-1", used in the link, the image name and the text.
      const QString item = n + u'-' + QString::number(column);
      // The ampersands are written as entities because the link is pasted into href attributes; a
      // parser turns them back into "&". The image, "Read more" and the button share this address.
      const QString link = u"https://shop.example/p/"_s + item +
                           u"?utm_source=news&amp;utm_medium=email&amp;utm_campaign=weekly"_s;
      html += u"<td class=\"col\" width=\"50%\" valign=\"top\" style=\"padding:8px\">"
              u"<a href=\""_s + link + u"\">"_s +
              image(u"item-"_s + item, 268, 180, u"Product "_s + item) +
              u"</a><p style=\""_s + font +
              u"font-size:14px;line-height:20px;color:#555555;margin:12px 0\">"
              u"<b>Item "_s + item +
              u"</b>: fresh picks for the season, with <i>free delivery</i> on every order over "
              u"50. Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod "
              u"tempor. <a href=\""_s + link +
              u"\" style=\"color:#0066cc;text-decoration:underline\">Read more</a></p>"
              u"<table cellpadding=\"0\" cellspacing=\"0\" border=\"0\"><tr><td bgcolor=\"#e4002b\" "
              u"style=\"border-radius:4px;padding:10px 18px\"><a href=\""_s + link +
              u"\" style=\""_s + font +
              u"font-size:14px;font-weight:bold;color:#ffffff;text-decoration:none\">Shop now"
              u"</a></td></tr></table></td>"_s;
    }
    // Ends the product table and its row, then adds the spacer row, so that each pass leaves the
    // inner table ready for another row or the footer.
    html += u"</tr></table></td></tr><tr><td height=\"1\" style=\"font-size:1px;line-height:1px;"
            u"background-color:#e5e5e5\">&nbsp;</td></tr>"_s;
  }
  return html + footer;
}

}  // namespace qp::test
