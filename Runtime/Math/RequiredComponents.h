#pragma once

struct TypeRecord;

// A game object carrying `requiring` must also carry `required`.
struct RequiredComponentRow
{
    const TypeRecord* requiring;
    const TypeRecord* required;
};

struct RequiredComponentTable
{
    const RequiredComponentRow* rows;
    int count;
};

// The 88 fixed rows; rows may repeat, and rows naming a class the player
// does not register are skipped by the consumer.
const RequiredComponentTable& GetRequiredComponentTable();
