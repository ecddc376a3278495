// The engine's file system for scripts: the file system itself (the global
// FS), its archives and file lists, and the UTF-8 XML reader.  A reader or
// file list that a script opens belongs to its Lua object: collecting the
// object drops it (and closes the reader's file).  "drop" on a file list
// lets go of it early, once; later calls with that handle are refused.
#include <irrlicht.h>
#include <luabind/handle_check.hpp>
#include <luabind/luabind.hpp>

#include "PathConverter.h"
#include "ScriptRegisterParts.h"
#include "irr_ptr.h"

namespace {

using irr::s32;
using irr::u32;
using irr::io::IFileArchive;
using irr::io::IFileList;
using irr::io::IFileSystem;
using irr::io::IXMLReaderUTF8;
using irr::io::path;

irr_ptr<IXMLReaderUTF8> CreateXmlReader(IFileSystem& fs, const path& name) {
  return irr_ptr<IXMLReaderUTF8>(fs.createXMLReaderUTF8(name));
}
path WorkingDirectory(IFileSystem& fs) { return fs.getWorkingDirectory(); }

u32 FileCount(const IFileList& l) { return l.getFileCount(); }
path FileName(const IFileList& l, u32 index) {
  return index < l.getFileCount() ? l.getFileName(index) : path();
}
s32 FindFile(const IFileList& l, const path& name, bool isFolder) { return l.findFile(name, isFolder); }
bool DropFileList(const IFileList&, lua_State* L) { return luabind::release_handle(L, 1); }

const IFileList* ArchiveFileList(const IFileArchive& a) { return a.getFileList(); }

bool XmlRead(IXMLReaderUTF8& r) { return r.read(); }
irr::io::EXML_NODE XmlNodeType(const IXMLReaderUTF8& r) { return r.getNodeType(); }
const char* XmlNodeName(const IXMLReaderUTF8& r) { return r.getNodeName(); }
const char* XmlAttribute(const IXMLReaderUTF8& r, const char* name) {
  return name ? r.getAttributeValue(name) : nullptr;
}

}  // namespace

void ScriptRegisterFileSystem(lua_State* L) {
  using namespace luabind;
  module(L)[class_<IFileSystem>("FileSystem")
                .def("createFileList", &Adopting<&IFileSystem::createFileList>::call)
                .def("getFileArchiveCount", &IFileSystem::getFileArchiveCount)
                .def("getFileArchive", &IFileSystem::getFileArchive)
                .def("changeWorkingDirectoryTo", &IFileSystem::changeWorkingDirectoryTo)
                .def("getWorkingDirectory", &WorkingDirectory)
                .def("getAbsolutePath", &IFileSystem::getAbsolutePath)
                .def("existFile", &IFileSystem::existFile)
                .def("createXMLReaderUTF8", &CreateXmlReader),
            class_<IXMLReaderUTF8, irr_ptr<IXMLReaderUTF8>>("XMLReader")
                .def("read", &XmlRead)
                .def("getNodeType", &XmlNodeType)
                .def("getNodeName", &XmlNodeName)
                .def("getAttributeValue", &XmlAttribute)];
  module(L)[class_<IFileList>("FileList")
                .def("getFileCount", &FileCount)
                .def("getFileName", &FileName)
                .def("findFile", &FindFile)
                .def("drop", &DropFileList),
            class_<IFileArchive>("FileArchive").def("getFileList", &ArchiveFileList)];
}
