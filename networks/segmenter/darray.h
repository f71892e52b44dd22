#pragma once

// A two-dimensional array in one zeroed allocation: row pointers followed by the rows.
#include <cstddef>

/// A `rows` x `cols` array of `size`-byte elements (a[r] points at row r); null when
/// memory runs out or a dimension is not positive.
void** darray_new(int rows, int cols, int size);
/// Frees an array of darray_new (null allowed).
void darray_free(void** arr);
