#!/usr/bin/python3
"""Small upscaling models for the picture-set maker's tests: "input"/"output" float [1,3,H,W],
opset 13. Nothing here is a real model; each only enlarges its input in a known way.

usage: make_test_models.py OUTDIR
"""
import os
import sys

import onnx
from onnx import TensorProto, helper


def resize_model(path, factor, mode, scale=None, offset=None):
    scales = helper.make_tensor("scales", TensorProto.FLOAT, [4], [1.0, 1.0, float(factor), float(factor)])
    roi = helper.make_tensor("roi", TensorProto.FLOAT, [0], [])
    attrs = {"mode": mode}
    if mode == "nearest":
        attrs.update(coordinate_transformation_mode="asymmetric", nearest_mode="floor")
    nodes = [helper.make_node("Resize", ["input", "roi", "scales"], ["big" if scale is not None else "output"], **attrs)]
    inits = [roi, scales]
    if scale is not None:
        inits += [helper.make_tensor("k", TensorProto.FLOAT, [], [scale]), helper.make_tensor("c", TensorProto.FLOAT, [], [offset])]
        nodes += [helper.make_node("Mul", ["big", "k"], ["scaled"]), helper.make_node("Add", ["scaled", "c"], ["output"])]
    graph = helper.make_graph(
        nodes, "enlarge",
        [helper.make_tensor_value_info("input", TensorProto.FLOAT, [1, 3, "h", "w"])],
        [helper.make_tensor_value_info("output", TensorProto.FLOAT, [1, 3, "oh", "ow"])],
        initializer=inits)
    model = helper.make_model(graph, opset_imports=[helper.make_opsetid("", 13)], producer_name="zorbel-tests")
    model.ir_version = 7
    onnx.checker.check_model(model)
    onnx.save(model, path)


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    resize_model(os.path.join(out, "up4-nearest.onnx"), 4, "nearest")
    resize_model(os.path.join(out, "up4-linear.onnx"), 4, "linear")
    resize_model(os.path.join(out, "up8-nearest.onnx"), 8, "nearest")
    resize_model(os.path.join(out, "up2-nearest.onnx"), 2, "nearest")
    # Values well past 0..1 on both sides: the maker clamps them.
    resize_model(os.path.join(out, "up4-scaled.onnx"), 4, "nearest", scale=3.0, offset=-1.0)


if __name__ == "__main__":
    main()
