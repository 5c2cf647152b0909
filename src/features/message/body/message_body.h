#pragma once

// The body of one message: the HTML body (pre-pass, litehtml layout, our container and
// widget), the plain-text body with its quoted blocks and links, and the banner of blocked
// remote images.
//
//   auto* body = new qp::HtmlMailBody(detail.bodyHtml, [](QString address, auto text) {
//     return openMailLink(context, address, text);
//   }, detail.remoteImagesBlocked);

#include "features/message/body/blocked_images_banner.h"
#include "features/message/body/html_mail_body.h"
#include "features/message/body/image_placeholders.h"
#include "features/message/body/link_handler.h"
#include "features/message/body/link_texts.h"
#include "features/message/body/plain_text_body.h"
