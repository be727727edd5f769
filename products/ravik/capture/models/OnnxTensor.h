#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace ravik::capture
{

/** A dense float tensor in row-major order with its shape. The input of OnnxModel::run and the
    value type of its outputs. */
struct OnnxTensor
{
    std::vector<float> data;
    std::vector<int64_t> shape;
};

/** Outputs of a run by output name, in name order. */
using OnnxOutputs = std::map<std::string, OnnxTensor>;

} // namespace ravik::capture
