/*
 * Entry point; start-up and its failure handling all happen in korvane::run.
 */
#include "src/run.hpp"

int main() { korvane::run(); }
