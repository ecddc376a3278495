// A growable array of plain-data elements whose storage lives on the counted
// device allocator.  It holds every vertex and 16-bit index array of the
// engine: elements are moved with memory copies and never constructed or
// destroyed one by one.

#ifndef IRR_POD_ARRAY_H_INCLUDED
#define IRR_POD_ARRAY_H_INCLUDED

#include <string.h>

#include "irrTypes.h"
#include "qd2/platform/memory/SysMemory.h"

namespace irr
{
namespace core
{

template <class T>
class podarray
{
public:
	podarray() : data(0), allocated(0), used(0) {}

	//! Copies the elements into storage of exactly their count.
	podarray(const podarray<T>& other) : data(0), allocated(0), used(0)
	{
		*this = other;
	}

	~podarray()
	{
		clear();
	}

	//! Appends a copy of element; grows to 16, then doubles.
	/** The element is copied before the old storage is freed, so an element
	of this very array may be appended. */
	void push_back(const T& element)
	{
		if (used == allocated)
		{
			const T copy = element;
			reallocate(allocated ? allocated * 2 : 16, true);
			if (used == allocated)
				return;  // out of memory: nothing appended
			data[used++] = copy;
			return;
		}
		data[used++] = element;
	}

	//! Storage of exactly newSize elements; keeps the first min(newSize, used)
	//! when keep is set.  The used count is not changed beyond newSize.
	void reallocate(u32 newSize, bool keep = true)
	{
		T* fresh = allocate(newSize);
		if (newSize && !fresh)
			return;  // out of memory: the array keeps its storage
		if (keep && data && fresh)
			memcpy(fresh, data, sizeof(T) * (used < newSize ? used : newSize));
		SysDevFree(data);
		data = fresh;
		allocated = newSize;
		if (used > allocated)
			used = allocated;
	}

	//! Storage of exactly usedNow elements (always reallocated); the first
	//! min(usedNow, used) elements are kept.
	void set_used(u32 usedNow)
	{
		reallocate(usedNow, true);
		if (allocated == usedNow)
			used = usedNow;
	}

	//! Frees the storage.
	void clear()
	{
		SysDevFree(data);
		data = 0;
		allocated = 0;
		used = 0;
	}

	//! Makes this array an exact copy of other (storage of exactly its
	//! count).  Assigning an empty array empties this one.
	podarray<T>& operator=(const podarray<T>& other)
	{
		if (this == &other)
			return *this;
		if (other.used == 0)
		{
			clear();
			return *this;
		}
		T* fresh = allocate(other.used);
		if (!fresh)
			return *this;
		memcpy(fresh, other.data, sizeof(T) * other.used);
		SysDevFree(data);
		data = fresh;
		allocated = used = other.used;
		return *this;
	}

	u32 size() const { return used; }
	u32 allocated_size() const { return allocated; }
	bool empty() const { return used == 0; }
	T* pointer() { return data; }
	const T* pointer() const { return data; }
	const T* const_pointer() const { return data; }
	T& operator[](u32 index) { return data[index]; }
	const T& operator[](u32 index) const { return data[index]; }
	T& getLast() { return data[used - 1]; }
	const T& getLast() const { return data[used - 1]; }

private:
	static T* allocate(u32 count)
	{
		// The device allocator answers null for 0 bytes; it takes no
		// alignment request (its blocks suit every element type).
		return static_cast<T*>(SysDevAlloc(sizeof(T) * (size_t)count));
	}

	T* data;
	u32 allocated;
	u32 used;
};

} // end namespace core
} // end namespace irr

#endif
