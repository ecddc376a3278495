// COLLADA documents that stress the loader's walks of its node graph, for
// tests, fuzz seeds and benchmarks: a chain of library nodes where each node
// instances the next one `copies` times (2 copies give 2^levels paths through
// a document of `levels` nodes), and a visual scene whose nodes nest `levels`
// deep with a mesh on every level.  Plain text, no engine needed.
#pragma once

#include <string>

namespace qdmesh {

// One triangle, the mesh every stress document instances.
inline std::string ColladaStressTriangle() {
  return "<library_geometries><geometry id=\"tri\"><mesh><source id=\"tri-pos\"><float_array id=\"tri-arr\" "
         "count=\"9\">0 0 0 1 0 0 0 1 0</float_array><technique_common><accessor source=\"#tri-arr\" count=\"3\" "
         "stride=\"3\"><param name=\"X\" type=\"float\"/><param name=\"Y\" type=\"float\"/><param name=\"Z\" "
         "type=\"float\"/></accessor></technique_common></source><vertices id=\"tri-vtx\"><input "
         "semantic=\"POSITION\" source=\"#tri-pos\"/></vertices><triangles count=\"1\"><input semantic=\"VERTEX\" "
         "source=\"#tri-vtx\" offset=\"0\"/><p>0 1 2</p></triangles></mesh></geometry></library_geometries>";
}

inline std::string ColladaStressDocument(const std::string& body) {
  return "<?xml version=\"1.0\"?>\n<COLLADA xmlns=\"http://www.collada.org/2005/11/COLLADASchema\" "
         "version=\"1.4.1\">" +
         ColladaStressTriangle() + body + "<scene><instance_visual_scene url=\"#scene\"/></scene></COLLADA>\n";
}

// Library nodes "n0".."n<levels>": "n<levels>" holds the triangle, every
// other "n<k>" instances "n<k+1>" `copies` times.  The visual scene's node
// "root" has a translate with sid "t" and, when `instanced`, instances "n0";
// with `channel` an animation drives "n0/missing/t", so the loader searches
// the whole graph below "n0" for a node that is not there.
inline std::string ColladaInstanceChain(unsigned levels, unsigned copies, bool channel, bool instanced = true) {
  std::string nodes = "<library_nodes>";
  nodes += "<node id=\"n" + std::to_string(levels) + "\" sid=\"n" + std::to_string(levels) +
           "\"><instance_geometry url=\"#tri\"/></node>";
  for (unsigned k = levels; k-- > 0;) {
    const std::string id = "n" + std::to_string(k);
    nodes += "<node id=\"" + id + "\" sid=\"" + id + "\">";
    for (unsigned c = 0; c < copies; ++c) nodes += "<instance_node url=\"#n" + std::to_string(k + 1) + "\"/>";
    nodes += "</node>";
  }
  nodes += "</library_nodes>";
  std::string body = nodes +
                     "<library_visual_scenes><visual_scene id=\"scene\"><node id=\"root\" sid=\"root\">"
                     "<translate sid=\"t\">0 0 0</translate>" +
                     std::string(instanced ? "<instance_node url=\"#n0\"/>" : "") + "</node>"
                     "</visual_scene></library_visual_scenes>";
  if (channel)
    body += "<library_animations><animation id=\"a\"><source id=\"a-in\"><float_array id=\"a-in-arr\" count=\"2\">0 1"
            "</float_array><technique_common><accessor source=\"#a-in-arr\" count=\"2\" stride=\"1\"/>"
            "</technique_common></source><source id=\"a-out\"><float_array id=\"a-out-arr\" count=\"2\">0 1"
            "</float_array><technique_common><accessor source=\"#a-out-arr\" count=\"2\" stride=\"1\"/>"
            "</technique_common></source><sampler id=\"a-s\"><input semantic=\"INPUT\" source=\"#a-in\"/>"
            "<input semantic=\"OUTPUT\" source=\"#a-out\"/></sampler><channel source=\"#a-s\" "
            "target=\"n0/missing/t.X\"/></animation></library_animations>";
  return ColladaStressDocument(body);
}

// A visual scene whose nodes "d0".."d<levels-1>" nest one inside the other,
// each with the triangle: `levels` meshes, `levels` deep.
inline std::string ColladaNestedNodes(unsigned levels) {
  std::string open, close;
  open.reserve(levels * 64);
  for (unsigned k = 0; k < levels; ++k) {
    const std::string id = "d" + std::to_string(k);
    open += "<node id=\"" + id + "\" sid=\"" + id + "\"><instance_geometry url=\"#tri\"/>";
    close += "</node>";
  }
  return ColladaStressDocument("<library_visual_scenes><visual_scene id=\"scene\">" + open + close +
                               "</visual_scene></library_visual_scenes>");
}

}  // namespace qdmesh
