// The program that carries the unit tests' precompiled header (GoogleTest
// and the standard headers every test uses).  It has no tests of its own;
// GoogleTest's main runs none.
