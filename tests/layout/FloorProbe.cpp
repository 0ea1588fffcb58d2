// Compiled once per floor target with that target's include path: a header of the floor below
// must be reachable, a header of the floor above must not.
#if !__has_include(TANSU_PROBE_BELOW)
#error "a header of a lower floor is not reachable"
#endif
#if __has_include(TANSU_PROBE_ABOVE)
#error "a header of a higher floor is reachable"
#endif
