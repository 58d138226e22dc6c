#pragma once
// Reading, editing and writing the XML parts of a package with pugixml, keeping what we do
// not change as it was (declaration, white space, comments, prefixes).

#include <pugixml.hpp>

#include <string>
#include <string_view>
#include <vector>

namespace workbook::xml {

bool ParsePart(const std::string& data, pugi::xml_document& doc);
std::string SavePart(const pugi::xml_document& doc);

// "x:" for <x:worksheet>, "" for <worksheet>.
std::string PrefixOf(const pugi::xml_node& node);
std::string_view LocalName(const pugi::xml_node& node);
// The namespace the element's own prefix stands for, looked up on it and its ancestors.
std::string NamespaceOf(const pugi::xml_node& node);
// The prefix (with ':') bound to ns on node or an ancestor; empty when none (or the default).
bool FindPrefixFor(const pugi::xml_node& node, std::string_view ns, std::string& prefix);

bool IsTrue(const pugi::xml_attribute& a);
bool IsTrue(std::string_view value);

// Inserts a child named prefix+local so that it precedes the first existing child whose local
// name comes later in order (the schema's sequence); appended when there is none.
pugi::xml_node InsertInSequence(pugi::xml_node parent, const std::string& prefix, const char* local,
                                const std::vector<std::string_view>& order);

// Package paths: part names without a leading '/', compared without case.
bool SamePartName(std::string_view a, std::string_view b);
std::string DirectoryOf(std::string_view part);  // "xl/" for "xl/workbook.xml"
std::string RelsPartOf(std::string_view part);    // "xl/_rels/workbook.xml.rels"
// Resolves a relationship target against the folder of its source part.
std::string ResolveTarget(std::string_view sourceDir, std::string_view target);

}  // namespace workbook::xml
