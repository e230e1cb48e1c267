#!/usr/bin/env bash
# The main job: installs what is missing, builds the deliverables and says where they are.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
artefacts="build/Tarnwick_artefacts/Release"
echo
echo "Built:"
echo "  VST3:       $artefacts/VST3/Orvane Tarnwick.vst3"
echo "  LV2:        $artefacts/LV2/Orvane Tarnwick.lv2"
echo "  Standalone: $artefacts/Standalone/Orvane Tarnwick"
