// Only here to carry the precompiled header that other libraries reuse.
