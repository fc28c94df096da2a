create table details (id autoinc, title varchar(30) not null, director varchar(30),
  year integer, marked boolean default false, primary key (title));
create table archive (title varchar(30), year integer);
insert into archive select title, year from details where year is not null;
insert into archive (title) (select title from details where title < 'C');
insert into details (title, year) select title || ' (copy)', year from details;
select title, year from archive order by title;
select count(*) as count from details;
insert into details (title) select title from archive
