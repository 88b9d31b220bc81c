// The errors the map and player file operations raise to their callers.
#pragma once

#include <stdexcept>

// Every failure of a map or player file operation derives from this one
// (the container's own errors, ECompressError, come through unchanged).
class EContentError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A file could not be opened, created, read, written or replaced, or holds
// less than it must (a short layer, a record cut short, a short player file).
class EContentFileError : public EContentError {
 public:
  using EContentError::EContentError;
};

// A value of a description file is not what it must be (a size that is not a
// decimal number, or not a usable map size).
class EContentConvertError : public EContentError {
 public:
  using EContentError::EContentError;
};
