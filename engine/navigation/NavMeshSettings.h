// Build settings of a navigation mesh: the agent it is made for and the voxel resolution the
// geometry is sampled at. Lengths in metres, angles in degrees.
#pragma once

#include <string>
#include <string_view>

#include "engine/base/Result.h"

namespace kerb {

// How walkable cells are grouped into regions before they become polygons. Watershed gives the
// best polygons, monotone is the fastest (long thin polygons), layers sits in between.
enum class NavPartition { Watershed, Monotone, Layers };

const char* NavPartitionName(NavPartition partition);
// Parses "watershed", "monotone" or "layers"; false for anything else.
bool ParseNavPartition(std::string_view name, NavPartition& out);

struct NavMeshSettings {
  float agentRadius = 0.5f;     // the mesh keeps this far from walls and edges
  float agentHeight = 2.0f;     // clearance needed under overhangs
  float agentClimb = 0.4f;      // steps up to this height are walkable
  float agentMaxSlope = 45.0f;  // steeper walkable triangles are dropped
  float cellSize = 0.3f;        // horizontal voxel size
  float cellHeight = 0.2f;      // vertical voxel size
  // Cells per tile side. 0: one tile, unless the map is wider than maxSingleTileCells cells,
  // in which case tiles of kAutoTileSize cells are used (one huge tile would cost gigabytes).
  int tileSize = 0;
  int maxSingleTileCells = 1024;
  float regionMinSize = 8.0f;         // cells (side of a square): smaller islands are dropped
  float regionMergeSize = 20.0f;      // cells (side of a square): smaller regions are merged
  float edgeMaxLength = 12.0f;        // longer boundary edges are split
  float edgeMaxError = 1.3f;          // in cells: how far a simplified edge may leave the voxels
  int vertsPerPoly = 6;               // 3..6
  float detailSampleDistance = 6.0f;  // in cells; below 0.9 no detail samples are taken
  float detailSampleMaxError = 1.0f;  // in cell heights
  NavPartition partition = NavPartition::Watershed;
  // Threads that build tiles. 0: one per hardware thread, at most kMaxBuildThreads. The result
  // does not depend on it: every tile is built on its own and added in a fixed order.
  int buildThreads = 0;

  static constexpr int kAutoTileSize = 256;
  static constexpr int kMaxBuildThreads = 8;

  // Fails with what is wrong with these settings when no mesh can be built with them.
  Result<void> Validate() const;

  // The one list of the numeric settings by name (the bake tool reads them from JSON through
  // it). partition is not numeric and is handled by its readers separately.
  // Self is NavMeshSettings or const NavMeshSettings.
  template <class Self, class Visitor>
  static void VisitFields(Self& self, Visitor&& visit) {
    visit("agentRadius", self.agentRadius);
    visit("agentHeight", self.agentHeight);
    visit("agentClimb", self.agentClimb);
    visit("agentMaxSlope", self.agentMaxSlope);
    visit("cellSize", self.cellSize);
    visit("cellHeight", self.cellHeight);
    visit("tileSize", self.tileSize);
    visit("maxSingleTileCells", self.maxSingleTileCells);
    visit("regionMinSize", self.regionMinSize);
    visit("regionMergeSize", self.regionMergeSize);
    visit("edgeMaxLength", self.edgeMaxLength);
    visit("edgeMaxError", self.edgeMaxError);
    visit("vertsPerPoly", self.vertsPerPoly);
    visit("detailSampleDistance", self.detailSampleDistance);
    visit("detailSampleMaxError", self.detailSampleMaxError);
    visit("buildThreads", self.buildThreads);
  }
};

}  // namespace kerb
