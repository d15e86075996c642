// A web page read back as a browser's parser builds it, for the tests:
// libxml2's HTML parser turns the bytes into elements, attributes and text,
// and these helpers find what a test asserts on: a table's rows and cells,
// an element by its id, and the page's skeleton (every element and
// attribute, with no text), which shows whether any tag, attribute or
// comment came from the text a page was made of.
#pragma once

#include <string>
#include <utility>
#include <vector>

struct HtmlNode {
    enum Kind { ELEMENT, TEXT, OTHER } kind = ELEMENT;  // OTHER: a comment, CDATA, a processing instruction
    std::string name;                                    // an element's name, lower case
    std::vector<std::pair<std::string, std::string>> attributes;  // in their order
    std::string text;                                    // a text node's text, UTF-8, references resolved
    std::vector<HtmlNode> children;
};

struct HtmlPage {
    bool parsed = false;
    HtmlNode document;  // the document node: the <html> element among its children
};

// Parses the page as UTF-8, reaching for nothing on the network.
HtmlPage html_parse(const std::string& bytes);

// All the text inside a node, as it stands.
std::string html_text_of(const HtmlNode& node);
// An attribute's value, or empty.
std::string html_attribute(const HtmlNode& node, const std::string& name);
bool html_has_attribute(const HtmlNode& node, const std::string& name);
// The element with that id, or nullptr.
const HtmlNode* html_by_id(const HtmlNode& node, const std::string& id);
// Every element of that name, in document order.
std::vector<const HtmlNode*> html_elements(const HtmlNode& node, const std::string& name);

// A table's body rows: each row's class and its cells' texts (th and td).
struct HtmlRow {
    std::string row_class;
    std::vector<std::string> cells;
};
std::vector<HtmlRow> html_table_rows(const HtmlNode& table);
// A table's header cells' texts.
std::vector<std::string> html_table_heads(const HtmlNode& table);
// The table whose aria-labelledby names the id, or nullptr.
const HtmlNode* html_table_labelled(const HtmlNode& node, const std::string& id);

// The page without its text: "<name a="v" ...>" for every element, nested
// children in brackets, "#other" for a comment and the like.
std::string html_skeleton(const HtmlNode& node);

// The bytes are well-formed UTF-8: no stray continuation, no overlong or
// surrogate form, nothing past U+10FFFF, no sequence cut short.
bool utf8_valid(const std::string& bytes);
