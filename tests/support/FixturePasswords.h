#pragma once
// Few rounds of a fixture user's password hash: each check of it, in the test and in every command it
// starts, is the same at a small part of its time under the sanitizers.

#include "core/User.h"

constexpr int FixtureHashRounds = 1000;

// For as long as it lives, new hashes are made with FixtureHashRounds and a login takes them for
// today's, so that a test whose users log in again and again does not make each hash anew at the
// program's own cost; the work factor in force before comes back with its end.
class FixtureHashing
{
public:
    explicit FixtureHashing(int rounds = FixtureHashRounds)
        : m_before(PasswordWorkFactor())
    {
        SetPasswordWorkFactor(rounds);
    }
    ~FixtureHashing() { SetPasswordWorkFactor(m_before); }
    FixtureHashing(const FixtureHashing&) = delete;
    FixtureHashing& operator=(const FixtureHashing&) = delete;

private:
    int m_before;
};
