/*
 * Copies libxml2's tree into plain HtmlNode values and answers questions about the copy.
 * html_parse takes the whole document through convert and then frees libxml2's own, so an HtmlPage
 * holds nothing of the library's. The search helpers walk the copy depth first and return pointers
 * into it, so the page must outlive those pointers and stay unchanged meanwhile. utf8_valid stands
 * apart: it looks at raw bytes and uses no parser.
 */
#include "html_check.h"

#include <libxml/HTMLparser.h>
#include <libxml/tree.h>

#include <cstdint>

namespace {

// A std::string cannot be built from a null pointer, so null becomes an empty string here.
std::string text_of(const xmlChar* text) { return text ? reinterpret_cast<const char*>(text) : ""; }

// The parent's name comes along only to tell a style sheet's CDATA, which is text, from other
// CDATA, which becomes OTHER and so adds nothing to html_text_of.
HtmlNode convert(xmlNode* node, const std::string& parent) {
    HtmlNode out;
    if (node->type == XML_ELEMENT_NODE) {
        out.kind = HtmlNode::ELEMENT;
        out.name = text_of(node->name);
        for (xmlAttr* a = node->properties; a; a = a->next) {
            // The value is a new allocation that belongs to this loop: text_of copies it before
            // xmlFree. The 1 asks for entities to be replaced by their text.
            xmlChar* value = xmlNodeListGetString(node->doc, a->children, 1);
            out.attributes.emplace_back(text_of(a->name), text_of(value));
            xmlFree(value);
        }
    } else if (node->type == XML_TEXT_NODE || (node->type == XML_CDATA_SECTION_NODE && parent == "style")) {
        // (the parser keeps a style sheet's text as a CDATA section)
        out.kind = HtmlNode::TEXT;
        out.text = text_of(node->content);
    } else if (node->type == XML_DOCUMENT_NODE || node->type == XML_HTML_DOCUMENT_NODE) {
        out.kind = HtmlNode::ELEMENT;
        out.name = "#document";
    } else {
        out.kind = HtmlNode::OTHER;
        out.name = "#other";
        out.text = text_of(node->content);
    }
    // The doctype is left out, or it would stand as "#other" in the skeleton and look like a
    // comment.
    for (xmlNode* child = node->children; child; child = child->next)
        if (child->type != XML_DTD_NODE) out.children.push_back(convert(child, out.name));
    return out;
}

void collect(const HtmlNode& node, const std::string& name, std::vector<const HtmlNode*>& out) {
    if (node.kind == HtmlNode::ELEMENT && node.name == name) out.push_back(&node);
    for (const HtmlNode& child : node.children) collect(child, name, out);
}

}  // namespace

HtmlPage html_parse(const std::string& bytes) {
    HtmlPage page;
    htmlDocPtr doc = htmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), "page.html", "UTF-8",
                                    HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET);
    // On failure parsed stays false and the document is a nameless element with no children.
    if (!doc) return page;
    // An xmlDoc begins with the same fields as an xmlNode, its type and children among them, so
    // convert can take it as a node.
    page.document = convert(reinterpret_cast<xmlNode*>(doc), "");
    page.parsed = true;
    xmlFreeDoc(doc);
    return page;
}

std::string html_text_of(const HtmlNode& node) {
    if (node.kind == HtmlNode::TEXT) return node.text;
    std::string text;
    if (node.kind == HtmlNode::ELEMENT)
        for (const HtmlNode& child : node.children) text += html_text_of(child);
    return text;
}

// The first match wins. A missing attribute and an empty one both give "", and html_has_attribute
// tells them apart.
std::string html_attribute(const HtmlNode& node, const std::string& name) {
    for (const auto& a : node.attributes)
        if (a.first == name) return a.second;
    return "";
}

bool html_has_attribute(const HtmlNode& node, const std::string& name) {
    for (const auto& a : node.attributes)
        if (a.first == name) return true;
    return false;
}

const HtmlNode* html_by_id(const HtmlNode& node, const std::string& id) {
    if (node.kind == HtmlNode::ELEMENT && html_attribute(node, "id") == id) return &node;
    for (const HtmlNode& child : node.children)
        if (const HtmlNode* found = html_by_id(child, id)) return found;
    return nullptr;
}

std::vector<const HtmlNode*> html_elements(const HtmlNode& node, const std::string& name) {
    std::vector<const HtmlNode*> out;
    collect(node, name, out);
    return out;
}

std::vector<HtmlRow> html_table_rows(const HtmlNode& table) {
    std::vector<HtmlRow> rows;
    // Only rows under a tbody count, which keeps the head's row out; with no tbody in the tree the
    // result is empty.
    for (const HtmlNode* body : html_elements(table, "tbody"))
        for (const HtmlNode* tr : html_elements(*body, "tr")) {
            HtmlRow row;
            row.row_class = html_attribute(*tr, "class");
            for (const HtmlNode& cell : tr->children)
                if (cell.kind == HtmlNode::ELEMENT && (cell.name == "td" || cell.name == "th"))
                    row.cells.push_back(html_text_of(cell));
            rows.push_back(row);
        }
    return rows;
}

std::vector<std::string> html_table_heads(const HtmlNode& table) {
    std::vector<std::string> heads;
    for (const HtmlNode* head : html_elements(table, "thead"))
        for (const HtmlNode* th : html_elements(*head, "th")) heads.push_back(html_text_of(*th));
    return heads;
}

const HtmlNode* html_table_labelled(const HtmlNode& node, const std::string& id) {
    for (const HtmlNode* table : html_elements(node, "table"))
        if (html_attribute(*table, "aria-labelledby") == id) return table;
    return nullptr;
}

std::string html_skeleton(const HtmlNode& node) {
    // Text gives not even a mark, so pages that differ only in their wording have equal skeletons.
    if (node.kind == HtmlNode::TEXT) return "";
    if (node.kind == HtmlNode::OTHER) return "#other";
    std::string out = "<" + node.name;
    for (const auto& a : node.attributes) out += " " + a.first + "=\"" + a.second + "\"";
    out += ">";
    std::string inner;
    for (const HtmlNode& child : node.children) inner += html_skeleton(child);
    if (!inner.empty()) out += "[" + inner + "]";
    return out;
}

bool utf8_valid(const std::string& bytes) {
    size_t i = 0;
    while (i < bytes.size()) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        // The lead byte's top bits give the length: 0xC3 >> 5 is 6, so two bytes. A continuation
        // byte such as 0x80 fits no case and gives 0.
        size_t length = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
        if (length == 0 || i + length > bytes.size()) return false;
        // The mask keeps the lead byte's payload: 0x1F, 0x0F or 0x07 for two, three or four bytes.
        // C3 A9 gives 3, then (3 << 6) | 0x29 = 0xE9.
        uint32_t cp = length == 1 ? b : b & (0x7F >> length);
        for (size_t k = 1; k < length; ++k) {
            const auto c = static_cast<unsigned char>(bytes[i + k]);
            if ((c >> 6) != 2) return false;
            cp = (cp << 6) | (c & 0x3F);
        }
        // The least code point that needs each length, indexed by length. C0 80 decodes to 0,
        // below 0x80, and is refused as overlong.
        const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < least[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += length;
    }
    return true;
}
