-- INSERT: VALUES with and without a column list, several rows at once, rows from a query.

-- ok 0
create table details (id autoinc, title varchar(30) not null, director varchar(30),
  year integer, marked boolean default false, primary key (title));

-- ok 2
insert into details (title) values ('A'), ('B');
-- ok 1
insert into details (director, title, year) values ('Mann', 'Heat', 1990 + 5);
-- Without a column list the values fill the first columns in order.
-- ok 1
insert into details values (null, 'Ran', 'Kurosawa', 1985, true);
-- ok 1
insert into details values (null, 'Solaris');

-- rows
-- id | title | director | year | marked
-- 1 | A | NULL | NULL | False
-- 2 | B | NULL | NULL | False
-- 3 | Heat | Mann | 1995 | False
-- 4 | Ran | Kurosawa | 1985 | True
-- 5 | Solaris | NULL | NULL | False
select * from details order by id;

-- Every row is checked against the column list, not only the first.
-- error 20259
insert into details (title, director) values ('A');
-- error 20259
insert into details (title, director) values ('C', 'x'), ('D');
-- error 20259
insert into details (title) values ('C'), ('D', 'x');
-- More values than the table has columns.
-- error 20259
insert into details values (null, 'X', 'y', 1, true, 'extra');

-- The rows of one statement go in together: a failing row leaves none of the earlier rows.
-- error 30319
insert into details (title) values ('New 1'), ('New 2'), ('Heat'), ('New 3');
-- error 30026
insert into details (title, year) values ('New 1', 1), ('New 2', 2), (null, 3);
-- rows
-- n
-- 0
select count(*) as n from details where title like 'New%';

-- A column that is not there, a value that does not convert.
-- error 30115
insert into details (nosuch) values (1);
-- error 30051
insert into details (title, year) values ('Bad year', 'abc');

-- Rows from a query, by position or into listed columns; a query over the target itself
-- reads the rows as they were before the statement.
-- ok 0
create table archive (title varchar(30), year integer);
-- ok 2
insert into archive select title, year from details where year is not null;
-- ok 2
insert into archive (title) (select title from details where title < 'C');
-- ok 5
insert into details (title, year) select title || ' (copy)', year from details;
-- rows
-- title | year
-- A | NULL
-- B | NULL
-- Heat | 1995
-- Ran | 1985
select title, year from archive order by title;
-- rows
-- n
-- 10
select count(*) as n from details;
-- A query whose rows break a key inserts none of them.
-- error 30319
insert into details (title) select title from archive;
-- rows
-- n
-- 10
select count(*) as n from details;

-- Parse errors.
-- error 30205
insert;
-- error 30206
insert details2 into details values (1);
-- error 30207
insert into (title) values ('x');
-- error 30209
insert into details;
-- error 2156
insert into details (1) values (1);
-- error 30212
insert into details (title year) values (1, 2);
-- error 30213
insert into details (title);
-- error 30214
insert into details (title) values 'x';
-- error 30357
insert into details (title) values (, 'x');
-- The lexer finds an unclosed parenthesis before the statement is read.
-- error 30059
insert into details (title) values ('x';
-- error 30059
insert into details (select title from archive;
-- error 30210
insert into details password 123 values ('x');
-- error 30211
insert into details password 'secret';
