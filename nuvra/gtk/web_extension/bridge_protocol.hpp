#pragma once
// What the UI process and the page-bridge module in the web process say to each other.
// Plain names only: both sides include this.

namespace nuvra::gtk::bridge {

// The page-world global that the message port calls: posts one text with its document's origin,
// read in the web process.
inline constexpr char channel_global[] = "__NUVRA_POST_MESSAGE__";

// Web process -> UI process: parameters "(ss)", the text and the posting document's origin as
// the engine serialises it ("null" when opaque).
// The reply's parameters are "(bus)", for that frame's document: (true, id, JSON text) calls
// its runCallback with the id and the parsed value; (false, 0, script) runs the script, if any.
inline constexpr char posted_text_message[] = "nuvra-posted-text";
inline constexpr char posted_text_reply_type[] = "(bus)";

}  // namespace nuvra::gtk::bridge
