/*
 * Feeds the movie filter bytes from one archive entry, which the stream uses but does not own.
 * Init comes first: it records the length, the entry and the name's extension, from which
 * InitMediaType picks the subtype to offer. Seek and Read share the entry's position and take no
 * lock themselves, so callers hold Lock across the pair.
 */
#include "sys/fs/arc/movie/FileStream.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>

namespace sys::fs::arc::movie {

bool ConvertArchiveName(LPCWSTR name, char* out, size_t size) {
  if (!name || !out || size == 0) return false;
  out[0] = 0;
  const size_t length = WideLength(name);
  if (length == 0) return false;
  iconv_t cd = iconv_open(kArchiveNameEncoding, "UTF-16LE");
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  char* in = reinterpret_cast<char*>(const_cast<WCHAR*>(name));
  size_t inLeft = length * sizeof(WCHAR);
  char* dst = out;
  size_t outLeft = size - 1;
  // The input length leaves out the terminator, so iconv writes none; the byte held back from
  // outLeft keeps room for it.
  const size_t r = iconv(cd, &in, &inLeft, &dst, &outLeft);
  iconv_close(cd);
  if (r == static_cast<size_t>(-1) || inLeft != 0) {
    out[0] = 0;
    return false;
  }
  *dst = 0;
  return dst != out;
}

bool CFileStream::Init(LPCWSTR name, ArchiveEntry* file) {
  char converted[kArchiveNameBytes];
  if (!ConvertArchiveName(name, converted, sizeof converted)) return false;
  const int size = ArchiveFileSize(converted);
  m_Length = size > 0 ? size : 0;
  m_pFile = file;
  const size_t length = WideLength(name);
  size_t dot = length;
  // The last dot wins: "a.b.mpg" gives "mpg".
  for (size_t i = 0; i < length; ++i)
    if (name[i] == u'.') dot = i;
  if (dot == length) return false;
  size_t n = 0;
  // Longer extensions are cut to 15 characters plus the terminator.
  for (size_t i = dot + 1; i < length && n + 1 < sizeof m_Extension / sizeof m_Extension[0]; ++i)
    m_Extension[n++] = name[i];
  m_Extension[n] = 0;
  return true;
}

namespace {
bool ExtensionIs(const WCHAR* ext, const char* want) {
  size_t i = 0;
  for (; want[i]; ++i) {
    WCHAR c = ext[i];
    if (c >= u'A' && c <= u'Z') c = static_cast<WCHAR>(c - u'A' + u'a');
    if (c != static_cast<WCHAR>(want[i])) return false;
  }
  // Both strings must end together, so "mpgx" does not pass as "mpg".
  return ext[i] == 0;
}
}  // namespace

void CFileStream::InitMediaType(CMediaType* mt, const AM_MEDIA_TYPE* given) {
  if (given) {
    *mt = *given;
    return;
  }
  mt->Clear();
  mt->SetType(&MEDIATYPE_Stream);
  const GUID* subtype = &MEDIASUBTYPE_NULL;
  if (ExtensionIs(m_Extension, "mpg") || ExtensionIs(m_Extension, "mpeg"))
    subtype = &MEDIASUBTYPE_MPEG1System;
  else if (ExtensionIs(m_Extension, "wma") || ExtensionIs(m_Extension, "wmv"))
    subtype = &MEDIASUBTYPE_Asf;
  else if (ExtensionIs(m_Extension, "avi"))
    subtype = &MEDIASUBTYPE_Avi;
  mt->SetSubtype(subtype);
  mt->SetSampleSize(1);
}

HRESULT CFileStream::Seek(LONGLONG position) {
  // The archive seeks with a long, 32 bits wide on Windows, hence the upper limit.
  if (!m_pFile || position < 0 || position > 0x7FFFFFFF) return E_FAIL;
  return ArchiveSeek(m_pFile, static_cast<long>(position & 0xFFFFFFFF), 0) == -1 ? E_FAIL : S_OK;
}

HRESULT CFileStream::Read(uint8_t* buffer, DWORD count, DWORD* actual, BOOL) {
  if (!m_pFile) return E_FAIL;
  // With an element size of 1 the result is a byte count. The archive's -1 at the end of the entry
  // becomes E_FAIL and leaves *actual untouched.
  const int n = ArchiveRead(buffer, 1, count, m_pFile);
  if (n < 0) return E_FAIL;
  *actual = static_cast<DWORD>(n);
  return S_OK;
}

bool CFileStream::GetSize(LONGLONG* total, LONGLONG* available) {
  if (!m_pFile) return false;
  *total = m_Length;
  if (available) *available = m_Length;
  return true;
}

}  // namespace sys::fs::arc::movie
