# Sourced by the project's scripts. One policy for parallel work: every build and test run uses
# CZAS_JOBS jobs, by default one per core.
jobs="${CZAS_JOBS:-$(nproc)}"
