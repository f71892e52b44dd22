#pragma once

// The feature projection and normalisation files a kit's extractor section names.

#include <cstdint>
#include <string>
#include <vector>

namespace enkit {

/// HLDA file: int32 input dimension, int32 output dimension, then the output x input
/// matrix row after row as float64, little-endian. CMS file: uint16 dimension, uint16 0,
/// dimension float32 means, dimension float32 variances. Return 0, or -1.
int write_hlda_file(const std::string& path, const std::vector<double>& matrix, int32_t in_dim, int32_t out_dim);
int write_cms_file(const std::string& path, const std::vector<double>& means, const std::vector<double>& vars);

}  // namespace enkit
