// Link tables: the structs of pointers through which one module reaches
// another (the interpreter's links, the director's, the frame steps ...).
// Each table is written once as a field list, X(name, mark, type), which
// both declares the struct's fields (LINK_FIELD) and lets the start-up
// visit every field by name (LINK_TABLE_VISITORS), so a field added to the
// list is checked without anyone remembering to list it twice.  A field is
// required unless its mark says kLinkOptional, with the reason beside it.
//
//   #define MY_LINKS(X) X(reset, kLinkRequired, void (*)()) X(debug, kLinkOptional, bool (*)())
//   struct MyLinks { MY_LINKS(LINK_FIELD) };
//   LINK_TABLE_VISITORS(MyLinks, MY_LINKS)
//
// Comments inside a field list must be /* */ comments (a // comment would
// swallow the line continuation).
#pragma once

#include <cstddef>

enum LinkMark : int {
  kLinkRequired,
  kLinkOptional,  // null is a game without that neighbour, or it is set only while its object lives
};

// Lets a field's type carry commas and declarator syntax as one argument.
template <class T>
using LinkFieldType = T;

#define LINK_FIELD(name, mark, ...) LinkFieldType<__VA_ARGS__> name = {};

#define LINK_VISIT_FIELD(name, mark, ...) visit(#name, mark, table.name);

// ForEachLink(table, visit): visit(const char* name, LinkMark mark, Field& field)
// for each field in declaration order; LinkTableName(table) is the struct's
// name for messages.
#define LINK_TABLE_VISITORS(Struct, LIST)                          \
  template <class Visit>                                           \
  void ForEachLink(Struct& table, Visit&& visit) {                 \
    LIST(LINK_VISIT_FIELD)                                         \
  }                                                                \
  template <class Visit>                                           \
  void ForEachLink(const Struct& table, Visit&& visit) {           \
    LIST(LINK_VISIT_FIELD)                                         \
  }                                                                \
  inline const char* LinkTableName(const Struct&) { return #Struct; }

// Whether a field holds its link (every element, for an array of links).
template <class T>
bool LinkIsSet(T* const& field) {
  return field != nullptr;
}
template <class T, std::size_t N>
bool LinkIsSet(T* const (&field)[N]) {
  for (T* p : field)
    if (!p) return false;
  return true;
}
