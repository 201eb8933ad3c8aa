#!/bin/sh
# Installs the dependencies, builds every program and runs the main job.
set -eu
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
./scripts/build.sh
./scripts/demo.sh
